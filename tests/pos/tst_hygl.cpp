/*
 * Checks card classes, members, top-ups, histories, birthdays and points settings by driving the
 * real forms and save functions, then reading the result back from the database. Except for the
 * plain question texts, each test opens its own shop through TestEnv, adds the rows it needs and
 * only then builds the form. Messages are announced with expect() before the action that raises
 * them, and refusals are proved by comparing table snapshots taken before and after. The forms
 * also read globals such as CurCardClassName and CurMemberCardNo, so these are set before the
 * dialog is constructed. Tests that depend on the date fix the clock before building the form.
 */
#include "pos/hygl.h"
#include "pos/hyksz.h"
#include "pos/hyxf.h"

#include "core/AppServices.h"
#include "core/Globals.h"
#include "core/WindowNames.h"
#include "platform/db/DataSet.h"
#include "platform/text/Clock.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/WorkProgress.h"
#include "pos/PosState.h"
#include "pos/PosWindows.h"
#include "pos/hygl_data.h"
#include "shop/Globalsjxc.h"
#include "support/ProgressWatch.h"
#include "support/TestDb.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

namespace {

// The week around this date runs from Monday the 9th to Sunday the 15th, and the month after it
// lies in another year. The birthday expectations depend on both facts, so another date here means
// working those lists out again.
const QDateTime Now(QDate(2024, 12, 10), QTime(10, 30));   // a Tuesday

// Looks through the whole object tree below w by object name and type, so a wrong T fails just
// like a wrong name. qFatal ends the run, which is why callers use the pointer without testing it.
template <typename T> T *child(QObject &w, const char *name)
{
    T *c = w.findChild<T *>(QString::fromLatin1(name));
    if (!c)
        qFatal("no child %s", name);
    return c;
}

// Replaces the box's content: the old text is selected and deleted first, so an empty text just
// clears the box. Real key events are used where possible, so the widget's own key handling and
// change signals take part as they do for a user.
void type(QWidget &d, const char *box, const QString &text)
{
    auto *e = child<QLineEdit>(d, box);
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Backspace);
    bool ascii = true;
    for (QChar ch : text)
        ascii = ascii && ch.unicode() < 128;
    if (ascii)
        QTest::keyClicks(e, text);
    else
        e->insert(text);   // as an input method delivers Chinese
}

// QAction::trigger does nothing on a disabled action, so a wrongly disabled button shows up only
// in the checks that follow the call.
void trigger(QObject &w, const char *action) { child<QAction>(w, action)->trigger(); }

// Covers members and top-ups together, so comparing two snapshots also catches a change to just
// one of the two tables.
QString memberRows()
{
    return TestDb::snapshot({QStringLiteral("select * from hygl order by id"),
                             QStringLiteral("select * from hyxf order by rq")});
}

// low is stored in sx and high in xx. A QVERIFY that fails in a helper returns from the helper
// only: the failure is recorded, but the calling test goes on.
void addClass(const QString &name, const char *rate, int low, int high)
{
    QVERIFY(TestDb::exec("insert into hykxx (hylb, dzl, sx, xx) values (?, ?, ?, ?)",
                         {name, QString::fromLatin1(rate).toDouble(), low, high}));
}

// klx is the id of a row in hykxx. An omitted birth date is stored as SQL null rather than as an
// empty string, and the member starts out in use with nothing spent.
void addMember(const QString &card, const QString &name, int klx, const QString &birth = {},
               double balance = 0, double points = 0)
{
    QVERIFY(TestDb::exec("insert into hygl (hykh, hyxm, klx, knje, xfje, jf, zt, csrq)"
                         " values (?, ?, ?, ?, 0, ?, '使用', ?)",
                         {card, name, klx, balance, points,
                          birth.isEmpty() ? QVariant(QMetaType(QMetaType::QString))
                                          : QVariant(birth)}));
}

// Reads by record number, which starts at 1 while r starts at 0, and puts the cursor back on the
// first row. The result is in the set's own order, so callers that compare against a fixed list
// sort it first.
QStringList cards(DataSet *set)
{
    QStringList out;
    set->fetchAll();
    const int f = set->fieldIndex(QStringLiteral("hykh"));
    for (int r = 0; r < set->fetchedRows(); ++r)
        if (set->setRecNo(r + 1))
            out << set->currentValue(f).toString();
    set->first();
    return out;
}

// Walks the cursor from first() to eof(), so it lists just the rows a user could step to. Unlike
// cards() it leaves the cursor at the end.
QStringList visibleCards(DataSet *set)
{
    QStringList out;
    const int f = set->fieldIndex(QStringLiteral("hykh"));
    for (set->first(); !set->eof(); set->next())
        out << set->currentValue(f).toString();
    return out;
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data is not a
// test itself: it fills the table for the test of the same name, which then runs once for each
// row.
class TestMembers : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void classIntervals_data();
    void classIntervals();
    void classDialog();
    void classDelete();
    void memberSaveChecks();
    void newMemberWithoutPassword();
    void topUp_data();
    void topUp();
    void topUpRefusals();
    void topUpFailureLeavesBoth();
    void topUpSurvivesReopen();
    void deleteQuestions();
    void deleteMember();
    void treeFilters();
    void consumptionHistory();
    void historiesUnderProgress_data();
    void historiesUnderProgress();
    void memberOfVanishedClass();
    void statusMenu();
    void birthdays_data();
    void birthdays();
    void leapDayBirthdays_data();
    void leapDayBirthdays();
    void pointsSettings();
    void exportAndScreenshots();
};

// The shop holds two classes for these rows, 0 to 100 and 101 to 200. So 90 to 150 cuts into both,
// 20 to 50 lies wholly inside one, and 201 to 300 is free. In the last row 0 to 90 overlaps only
// the edited class itself, which must not count.
void TestMembers::classIntervals_data()
{
    QTest::addColumn<int>("editFirst");   // 1: the first class is edited, else a new one
    QTest::addColumn<int>("low");
    QTest::addColumn<int>("high");
    QTest::addColumn<bool>("refused");
    QTest::newRow("new across the first's top") << 0 << 90 << 150 << true;
    QTest::newRow("first edited across the second") << 1 << 0 << 150 << true;
    QTest::newRow("new inside the first") << 0 << 20 << 50 << true;
    QTest::newRow("new from inside the second up") << 0 << 150 << 300 << true;
    QTest::newRow("new above both") << 0 << 201 << 300 << false;
    QTest::newRow("first edited within itself") << 1 << 0 << 90 << false;
}

void TestMembers::classIntervals()
{
    QFETCH(int, editFirst);
    QFETCH(int, low);
    QFETCH(int, high);
    QFETCH(bool, refused);
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    QVERIFY(TestDb::exec("update hykxx set sx=0, xx=100 where id=?", {TestShop::GoldCardClass}));
    addClass(QStringLiteral("银卡"), "0.95", 101, 200);
    // Id 0 stands for a new class, any other id for the row being edited. The numbers travel as
    // text, just as the dialog's boxes deliver them.
    const CardClassInput in{editFirst ? TestShop::GoldCardClass : 0,
                            editFirst ? QStringLiteral("金卡") : QStringLiteral("新卡"),
                            QStringLiteral("1"), QString::number(low), QString::number(high)};
    // The second argument is the name the class had before editing, empty for a new one. An empty
    // text in the result means the class was saved.
    const CardClassRefusal r = SaveCardClass(in, editFirst ? QStringLiteral("金卡") : QString());
    QCOMPARE(r.text, refused ? QStringLiteral("积分区间不能和其他卡的积分区间有交叉！") : QString());
}

void TestMembers::classDialog()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    QVERIFY(TestDb::exec("update hykxx set sx=0, xx=100"));
    const QString before = TestDb::snapshot({QStringLiteral("select * from hykxx order by id")});
    {
        // The interval is checked before the empty name.
        Tfrmhyksz d;
        QCOMPARE(d.windowTitle(), QStringLiteral("会员卡"));
        // The checks are met one by one. 50 to 10 is reversed; 50 to 60 is in order but the name
        // is empty; then the name is taken. The interval 50 to 60 also lies inside the existing 0
        // to 100, yet the messages are about the name, so the name is checked before the overlap.
        type(d, "edtLow", QStringLiteral("50"));
        type(d, "edtHigh", QStringLiteral("10"));
        env.msgs().expect(QStringLiteral("积分区间输入错误！"));
        d.BitBtn1Click();
        type(d, "edtHigh", QStringLiteral("60"));
        env.msgs().expect(QStringLiteral("不能为空"));
        d.BitBtn1Click();
        type(d, "edtName", QStringLiteral("金卡"));
        env.msgs().expect(QStringLiteral("卡类别已存在，请重新输入！"));
        d.BitBtn1Click();
        QVERIFY(env.msgs().pending().isEmpty());
        QCOMPARE(d.result(), 0);
    }
    QCOMPARE(TestDb::snapshot({QStringLiteral("select * from hykxx order by id")}), before);

    // Each entry has a new name and the free interval 200 to 300, so the rate is the only thing
    // left to refuse. For "abc" just a part of the message is given, which is enough for expect().
    const struct {
        const char *rate;
        const char *message;
    } rates[] = {{"1.2", "折扣值不能大于1"}, {"-0.1", "折扣值不能小于0"}, {"abc", "折扣率"}};
    for (const auto &r : rates) {
        Tfrmhyksz d;
        type(d, "edtName", QStringLiteral("A'B"));
        type(d, "edtLow", QStringLiteral("200"));
        type(d, "edtHigh", QStringLiteral("300"));
        type(d, "edtRate", QString::fromLatin1(r.rate));
        env.msgs().expect(QString::fromUtf8(r.message));
        d.BitBtn1Click();
        QCOMPARE(d.result(), 0);
    }
    QCOMPARE(TestDb::snapshot({QStringLiteral("select * from hykxx order by id")}), before);

    {
        Tfrmhyksz d;
        // The apostrophe would end a string literal if the name were pasted into the SQL text, so
        // this save also shows that the name reaches the database intact.
        type(d, "edtName", QStringLiteral("A'B"));
        type(d, "edtRate", QStringLiteral("0.85"));
        type(d, "edtLow", QStringLiteral("200"));
        type(d, "edtHigh", QStringLiteral("300"));
        d.BitBtn1Click();
        QCOMPARE(d.result(), int(QDialog::Accepted));
    }
    QCOMPARE(TestDb::scalar("select dzl from hykxx where hylb=?", {QStringLiteral("A'B")})
                 .toDouble(),
             0.85);

    // Editing keeps its own name; a second new class at 0 to 0 meets the first.
    CurCardClassName = QStringLiteral("A'B");
    {
        // With CurCardClassName set, the dialog opens on that class instead of a new one, as the
        // low box shows before anything is typed. Only the upper limit changes, from 300 to 350,
        // and the class must collide with neither its own name nor its own interval.
        Tfrmhyksz d;
        QCOMPARE(child<QLineEdit>(d, "edtLow")->text(), QStringLiteral("200"));
        type(d, "edtHigh", QStringLiteral("350"));
        d.BitBtn1Click();
        QCOMPARE(d.result(), int(QDialog::Accepted));
    }
    QCOMPARE(TestDb::scalar("select xx from hykxx where hylb=?", {QStringLiteral("A'B")})
                 .toInt(),
             350);
    CurCardClassName.clear();
    // With no classes left, the 0 to 0 cases below can only meet each other. An interval of a
    // single point still counts as occupied.
    QVERIFY(TestDb::exec("delete from hykxx"));
    QVERIFY(SaveCardClass({0, QStringLiteral("一"), "1", "0", "0"}, {}).text.isEmpty());
    QCOMPARE(SaveCardClass({0, QStringLiteral("二"), "1", "0", "0"}, {}).text,
             QStringLiteral("积分区间不能和其他卡的积分区间有交叉！"));
    const int first = TestDb::scalar("select id from hykxx").toInt();
    // The same name and interval that were refused for id 0 pass here, because the row being
    // edited is left out of the comparison.
    QCOMPARE(SaveCardClass({first, QStringLiteral("二"), "1", "0", "0"}, QStringLiteral("一")).text,
             QString());
}

void TestMembers::classDelete()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    Clock::set(Now);
    // A class without members, at an interval away from the others, so that one class can be
    // deleted and the other cannot.
    addClass(QStringLiteral("空卡"), "1", 500, 600);
    Tfrmhygl w;
    // The gold class has the fixture's member.
    QVERIFY(w.classes()->Locate(QStringLiteral("hylb"), QStringLiteral("金卡")));
    env.msgs().expect(QStringLiteral("该类别已有会员，不能进行删除!"));
    w.ToolButton12Click();
    QCOMPARE(env.msgs().messages().last().icon, Msg::Icon::Error);
    // Deleting works on the current row of classes(), so the cursor has to be moved before each
    // click. Afterwards only the gold class is left.
    QVERIFY(w.classes()->Locate(QStringLiteral("hylb"), QStringLiteral("空卡")));
    w.ToolButton12Click();   // no question
    QCOMPARE(TestDb::scalar("select count(*) from hykxx").toInt(), 1);
}

void TestMembers::memberSaveChecks()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    Clock::set(Now);
    Tfrmhygl w;
    const QString before = memberRows();
    trigger(w, "btnAdd");
    QVERIFY(w.editing());
    // The steps build on each other, since a box keeps its text until it is typed over. An entry
    // without a field saves at once, and one without a message only types. The order mirrors the
    // order of the checks: card number empty, card number taken, passwords differ, name empty,
    // class missing. Typing password "12" alone therefore fails, and confirming it moves the
    // refusal on to the name.
    const struct {
        const char *field;
        const char *value;
        const char *message;
    } steps[] = {
        {nullptr, nullptr, "会员卡号不能为空!"},
        {"edtCard", "8000001", "会员卡号已存在，请重新输入!"},
        {"edtCard", "8000002", nullptr},
        {"edtPassword", "12", "会员卡的密码不一致，请重新输入!"},
        {"edtConfirm", "12", "会员姓名不能为空!"},
        {"edtName", "赵六", "类别不能为空!"},
    };
    for (const auto &s : steps) {
        if (s.field)
            type(w, s.field, QString::fromUtf8(s.value));
        if (!s.message)
            continue;
        env.msgs().expect(QString::fromUtf8(s.message));
        trigger(w, "ToolButton6");
        QCOMPARE(env.msgs().messages().last().caption, QStringLiteral("系统提示"));
        QCOMPARE(memberRows(), before);
    }
    QCOMPARE(child<QLineEdit>(w, "edtCard")->text(), QStringLiteral("8000002"));
    QVERIFY(env.msgs().pending().isEmpty());

    // Closing through the action is refused while a member is being edited, and the form must stay
    // in editing mode so that the input is not lost.
    env.msgs().expect(QStringLiteral("会员卡信息没有保存，请确认!"));
    trigger(w, "closewindow");
    QVERIFY(w.editing());

    auto *classBox = child<QComboBox>(w, "ComboBoxklb");
    classBox->setCurrentIndex(0);
    // QComboBox emits activated only for a choice made by the user, not for setCurrentIndex, so
    // the signal is sent by hand to let the form notice the class.
    Q_EMIT classBox->activated(0);
    // With this box ticked, jzrq is saved as one year after the clock's date: 2024-12-10 gives
    // 2025-12-10.
    child<QCheckBox>(w, "CheckBox3")->setChecked(true);
    trigger(w, "ToolButton6");
    QVERIFY(!w.editing());
    QCOMPARE(TestDb::scalar("select zt from hygl where hykh='8000002'").toString(),
             QStringLiteral("使用"));
    QCOMPARE(TestDb::scalar("select jzrq from hygl where hykh='8000002'").toString(),
             QStringLiteral("2025-12-10"));
    QCOMPARE(TestDb::scalar("select mm from hygl where hykh='8000002'").toString(),
             QStringLiteral("12"));
    // After saving, the cursor stands on the new member. The edit that follows relies on this,
    // since it starts from the current row.
    QCOMPARE(w.members()->currentValue(w.members()->fieldIndex(QStringLiteral("hykh")))
                 .toString(),
             QStringLiteral("8000002"));

    // Editing keeps the card number and the balance; a blank card number is never posted.
    trigger(w, "ToolButton4");
    QVERIFY(!child<QLineEdit>(w, "edtCard")->isEnabled());
    QVERIFY(child<QLineEdit>(w, "edtBalance")->isReadOnly());
    type(w, "edtPhone", QStringLiteral("13800000000"));
    trigger(w, "ToolButton6");
    QCOMPARE(TestDb::scalar("select lxdh from hygl where hykh='8000002'").toString(),
             QStringLiteral("13800000000"));
    QCOMPARE(SaveMember({0, QStringLiteral("  "), QStringLiteral("甲"), 1}).saved, false);
}

// A member saved without a password keeps null in mm, not an empty string. For such a card
// CheckMemberCard returns the member's id with no password and with a typed one alike. The clock
// is not set here, because the joining date is passed in with the input.
void TestMembers::newMemberWithoutPassword()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    MemberInput in;
    in.hykh = QStringLiteral("8000009");
    in.hyxm = QStringLiteral("钱七");
    in.klx = TestShop::GoldCardClass;
    in.jrrq = Now.date();
    const MemberSaveResult r = SaveMember(in);
    QVERIFY2(r.saved, qPrintable(r.text));
    QVERIFY(TestDb::scalar("select mm from hygl where id=?", {r.id}).isNull());
    for (const QString &pwd : {QString(), QStringLiteral("x"), QStringLiteral("123")})
        QCOMPARE(CheckMemberCard(in.hykh, pwd), r.id);
}

// The bonus is the credit less the money paid, with the credit fixed at 100. Paying 90 gives 10,
// and paying 110 gives -10, so a surcharge is stored as a negative bonus.
void TestMembers::topUp_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("paid");
    QTest::addColumn<double>("bonus");
    QTest::newRow("bonus sqlite") << "sqlite" << "90" << 10.0;
    QTest::newRow("surcharge sqlite") << "sqlite" << "110" << -10.0;
    QTest::newRow("bonus postgres") << "postgres" << "90" << 10.0;
}

void TestMembers::topUp()
{
    QFETCH(QString, kind);
    QFETCH(QString, paid);
    QFETCH(double, bonus);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    Clock::set(Now);
    CurUserName = QStringLiteral("admin");
    Tfrmhygl w;
    QVERIFY(w.locateMember(TestShop::MemberCard));
    QStringList shown;
    // The sink is called with the modal dialog in place of a user, and its return value serves as
    // the dialog's result. The cast to a reference throws if some other dialog turns up.
    Modal::setSink([&](QDialog &d) -> int {
        auto &dialog = dynamic_cast<Tfrmhyxf &>(d);
        shown << dialog.windowTitle() << child<QLineEdit>(d, "edtBalance")->text()
              << child<QLineEdit>(d, "edtName")->text()
              << child<QLineEdit>(d, "edtOperator")->text();
        QTest::keyClicks(child<QLineEdit>(d, "edtAmount"), QStringLiteral("100"));
        shown << child<QLineEdit>(d, "edtPaid")->text();   // follows the credit
        // The paid box has already been filled with 100 by the credit, so type() must replace that
        // value rather than add to it.
        type(d, "edtPaid", paid);
        dialog.BitBtn1Click();
        return d.result();
    });
    w.btnjyClick();
    // The sink holds references to locals of this test, so it has to be removed before they go out
    // of scope.
    Modal::setSink(nullptr);
    QCOMPARE(shown, (QStringList{"会员卡充值", "￥100.00", "王五", "admin", "100"}));
    QCOMPARE(TestDb::scalar("select je from hyxf").toDouble(), 100.0);
    QCOMPARE(TestDb::scalar("select yhje from hyxf").toDouble(), bonus);
    QCOMPARE(TestDb::scalar("select czy from hyxf").toString(), QStringLiteral("admin"));
    // Only the first 16 characters are compared, which is the date with hours and minutes, so the
    // way seconds are written does not matter.
    QCOMPARE(TestDb::scalar("select rq from hyxf").toString().left(16),
             QStringLiteral("2024-12-10 10:30"));
    // The balance grows by the credit, not by the money paid: 100 plus 100 is 200 whether 90 or
    // 110 was handed over. The form's top-up list must show the new row without being asked again.
    QCOMPARE(GetMemberBalance(TestShop::MemberCard), Currency(200));
    QCOMPARE(w.topUps()->recordCount(), 1);
    QCOMPARE(PromptText, QString());
}

void TestMembers::topUpRefusals()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    // Must be set before the dialog is built, since it names the card to be topped up.
    CurMemberCardNo = TestShop::MemberCard;
    const QString before = memberRows();
    Tfrmhyxf d;
    const struct {
        const char *amount;
        const char *paid;
        const char *message;
    } cases[] = {{"0", "0", "请输入充卡金额!"},
                 {"-5", "-5", "请输入充卡金额!"},
                 {"100", "0", "请输入实际续费金额!"},
                 {"100", "-1", "请输入实际续费金额!"},
                 {"1x", "1", "不是有效的数值"}};
    for (const auto &c : cases) {
        // The amount goes in first, because the paid box follows it and would overwrite a value
        // typed earlier. The amount is also checked first: with 0 in both boxes the message is
        // about the amount. Both have to be greater than zero.
        type(d, "edtAmount", QString::fromLatin1(c.amount));
        type(d, "edtPaid", QString::fromLatin1(c.paid));
        env.msgs().expect(QString::fromUtf8(c.message));
        d.BitBtn1Click();
        QCOMPARE(d.result(), 0);
    }
    QCOMPARE(memberRows(), before);
}

void TestMembers::topUpFailureLeavesBoth()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    const QString before = memberRows();
    // The card row refuses its update after the top-up row went in.
    QVERIFY(TestDb::injectFailure(QStringLiteral("sqlite"), QStringLiteral("hygl")));
    // The refused update must take the top-up row with it, so both statements have to belong to
    // one transaction. The database's own message comes back in text.
    const TopUpResult r = TopUpMember(TestShop::MemberCard, QStringLiteral("100"),
                                      QStringLiteral("100"), QStringLiteral("admin"), {}, Now);
    QVERIFY(r.text.contains(QStringLiteral("注入的故障")));
    QCOMPARE(memberRows(), before);
}

void TestMembers::topUpSurvivesReopen()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    QVERIFY(TopUpMember(TestShop::MemberCard, QStringLiteral("50"), QStringLiteral("45"),
                        QStringLiteral("admin"), QStringLiteral("赠"), Now)
                .text.isEmpty());
    // The target is taken before closing, because it is needed to open the same database again.
    // What is found afterwards was really committed and not just visible to the old connection.
    const Db::Target target = Db::shared().target();
    Db::shared().close();
    QString error;
    QVERIFY2(Db::shared().open(target, &error), qPrintable(error));
    QCOMPARE(TestDb::scalar("select count(*) from hyxf").toInt(), 1);
    // Credit less bonus gives back the money paid: 50 less 5 is 45. The balance again rises by the
    // full credit, from 100 to 150.
    QCOMPARE(TestDb::scalar("select je - yhje from hyxf").toDouble(), 45.0);
    QCOMPARE(TestDb::scalar("select bz from hyxf").toString(), QStringLiteral("赠"));
    QCOMPARE(GetMemberBalance(TestShop::MemberCard), Currency(150));
}

// Only the most important thing to be lost is named: a balance comes before points, and points
// before the plain question. With 20.00 and 5 points the points go unmentioned. Money is written
// with two decimals, points without. No shop is needed, as the text depends on the arguments
// alone.
void TestMembers::deleteQuestions()
{
    QCOMPARE(MemberDeleteQuestion(QStringLiteral("8001"), Currency(20), Currency(5)),
             QStringLiteral("会员卡：8001 卡内金额:20.00元,确定要删除吗?"));
    QCOMPARE(MemberDeleteQuestion(QStringLiteral("8001"), Currency(0), Currency(5)),
             QStringLiteral("会员卡：8001 卡内积分:5分，确定要删除吗?"));
    QCOMPARE(MemberDeleteQuestion(QStringLiteral("8001"), Currency(0), Currency(0)),
             QStringLiteral("确定要删除该卡号为：8001的会员吗?"));
}

void TestMembers::deleteMember()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    Clock::set(Now);
    QVERIFY(TopUpMember(TestShop::MemberCard, "10", "10", "admin", {}, Now).text.isEmpty());
    QVERIFY(TestDb::exec("insert into lsxsd (id, kh, ck, xsrq, zt, hykh) values"
                         " ('LS1', 1, 1, '2024-12-01', 'pos', ?)", {TestShop::MemberCard}));
    Tfrmhygl w;
    QVERIFY(w.locateMember(TestShop::MemberCard));
    // The amount is the opening 100 plus the 10 just credited. Answering No must leave the member
    // in place.
    env.msgs().expect(QStringLiteral("会员卡：8000001 卡内金额:110.00元,确定要删除吗?"), Msg::No);
    trigger(w, "ToolButton5");
    QCOMPARE(TestDb::scalar("select count(*) from hygl").toInt(), 1);
    env.msgs().expect(QStringLiteral("卡内金额:110.00元"), Msg::Yes);
    trigger(w, "ToolButton5");
    QCOMPARE(TestDb::scalar("select count(*) from hygl").toInt(), 0);
    QCOMPARE(TestDb::scalar("select count(*) from hyxf").toInt(), 0);
    // The member's top-ups go with the member, but the sale stays even though it still carries the
    // card number.
    QCOMPARE(TestDb::scalar("select count(*) from lsxsd").toInt(), 1);
    QCOMPARE(w.members()->recordCount(), 0);
}

void TestMembers::treeFilters()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    Clock::set(Now);
    addClass(QStringLiteral("A'B"), "0.8", 200, 300);
    const int quoted = TestDb::scalar("select id from hykxx where hylb=?", {"A'B"}).toInt();
    // Both new members share the quoted class but differ in status, so the class leaf and the
    // status leaf have to give different lists.
    addMember(QStringLiteral("8000002"), QStringLiteral("甲"), quoted);
    addMember(QStringLiteral("8000003"), QStringLiteral("乙"), quoted);
    QVERIFY(TestDb::exec("update hygl set zt='停用' where hykh='8000003'"));
    Tfrmhygl w;
    auto *tree = child<QTreeWidget>(w, "TreeView1");
    QTreeWidgetItem *root = tree->topLevelItem(0);
    QCOMPARE(root->text(0), QStringLiteral("全部"));
    QVERIFY(root->child(0)->isExpanded());
    QCOMPARE(root->child(0)->childCount(), 2);
    // Group 0 holds the classes and group 1 the statuses. If no leaf has the given text nothing is
    // clicked, and the old list makes the next comparison fail.
    const auto click = [&](int group, const QString &leaf) {
        QTreeWidgetItem *g = root->child(group);
        for (int i = 0; i < g->childCount(); ++i)
            if (g->child(i)->text(0) == leaf)
                w.TreeView1Click(g->child(i));
    };
    click(1, QStringLiteral("停用"));
    QCOMPARE(visibleCards(w.members()), QStringList{"8000003"});
    click(0, QStringLiteral("A'B"));
    // A new leaf replaces the earlier filter instead of narrowing it. Otherwise 8000002, which is
    // not disabled, would be missing here.
    QCOMPARE(visibleCards(w.members()), (QStringList{"8000002", "8000003"}));
    w.TreeView1Click(root->child(1));   // a middle node changes nothing
    QCOMPARE(visibleCards(w.members()).size(), 2);
    w.TreeView1Click(root);
    QCOMPARE(visibleCards(w.members()).size(), 3);
}

void TestMembers::consumptionHistory()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    Clock::set(Now);
    const QString card = TestShop::MemberCard;
    // LS2 has kh 0, which marks the held bill. It gets a line of its own below, so it is left out
    // because of its state and not for want of goods.
    QVERIFY(TestDb::exec("insert into lsxsd (id, kh, ck, xsrq, zt, hykh) values"
                         " ('LS1', 1, 1, '2024-12-01', 'pos', ?),"
                         " ('LS2', 0, 1, '2024-12-02', 'pos', ?)", {card, card}));
    QVERIFY(TestDb::exec("insert into lsxssp (xsid, spid, dj, sl, zje, dzl, zhje) values"
                         " ('LS1', ?, 35, 2, 70, 1, 70), ('LS2', ?, 35, 1, 35, 1, 35)",
                         {TestShop::MusicBox, TestShop::MusicBox}));
    QVERIFY(TestDb::exec("insert into xsthd (id, kh, ck, xsrq, zt, hykh) values"
                         " ('TH1', 1, 1, '2024-12-03', 'pos', ?)", {card}));
    // The two return lines are equal in every column. A query that merges duplicates while joining
    // sales and returns would lose one of them and show two rows instead of three.
    QVERIFY(TestDb::exec("insert into xsthsp (xsid, spid, sl, dj, zje, dzl, zhje) values"
                         " ('TH1', ?, 1, 58, 58, 1, 58), ('TH1', ?, 1, 58, 58, 1, 58)",
                         {TestShop::TeddyBear, TestShop::TeddyBear}));
    Tfrmhygl w;
    QVERIFY(w.locateMember(card));
    DataSet *c = w.consumption();
    c->fetchAll();
    // The sale line and both equal return lines; the held bill is no sale.
    QCOMPARE(c->recordCount(), 3);
    QStringList ids;
    for (int r = 0; r < c->fetchedRows(); ++r)
        ids << c->cellValue(r, c->fieldIndex(QStringLiteral("id"))).toString();
    ids.sort();
    QCOMPARE(ids, (QStringList{"LS1", "TH1", "TH1"}));
    child<QPushButton>(w, "BitBtn3")->click();
    QCOMPARE(w.consumption()->recordCount(), 3);
}

void TestMembers::historiesUnderProgress_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("library") << "sqlite";
    QTest::newRow("server") << "postgres";
}

// The histories over all years are read by one statement each: the progress window is up
// before it starts (nothing could bring it up while it runs) and gone when the list shows.
void TestMembers::historiesUnderProgress()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    Clock::set(Now);
    const QString card = TestShop::MemberCard;
    QVERIFY(TestDb::exec("insert into lsxsd (id, kh, ck, xsrq, zt, hykh) values"
                         " ('LS1', 1, 1, '2019-12-01', 'pos', ?),"
                         " ('LS2', 1, 1, '2024-12-02', 'pos', ?)", {card, card}));
    QVERIFY(TestDb::exec("insert into lsxssp (xsid, spid, dj, sl, zje, dzl, zhje) values"
                         " ('LS1', ?, 35, 2, 70, 1, 70), ('LS2', ?, 35, 1, 35, 1, 35)",
                         {TestShop::MusicBox, TestShop::MusicBox}));
    QVERIFY(TestDb::exec("insert into hyxf (hykh, je, yhje, rq, czy) values"
                         " (?, 100, 0, '2019-01-01', 'admin')", {card}));
    // A second member without bills gives the cursor somewhere else to stand, so that locating the
    // card below is a real change of row and reads the history again.
    addMember(QStringLiteral("8009999"), QStringLiteral("乙"), 1);
    const int showAfter = WorkProgress::showAfter();
    // A delay of zero brings the window up even for these tiny queries. The setting is shared by
    // the whole program, so the guard puts it back even when a failed check leaves the test early.
    WorkProgress::setShowAfter(0);
    const auto restore = qScopeGuard([showAfter] { WorkProgress::setShowAfter(showAfter); });
    Tfrmhygl w;
    QStringList up;   // the lists whose statement began under the window
    // BeforeOpen runs just before the statement starts, the last moment at which the window can be
    // seen to be up. A list opened without the window leaves no entry in up.
    w.consumption()->BeforeOpen = [&](DataSet &) {
        if (ProgressWatch::anyLeft())
            up << QStringLiteral("consumption");
    };
    w.topUps()->BeforeOpen = [&](DataSet &) {
        if (ProgressWatch::anyLeft())
            up << QStringLiteral("top-ups");
    };
    // From another member to the one with the bills.
    QVERIFY(w.locateMember(QStringLiteral("8009999")));
    up.clear();
    QVERIFY(w.locateMember(card));
    // Changing the member reads only the consumption list under the window. The top-ups join in
    // when their own button is pressed.
    QCOMPARE(up, QStringList{"consumption"});
    QCOMPARE(w.consumption()->recordCount(), 2);
    QVERIFY(!ProgressWatch::anyLeft());
    up.clear();
    child<QPushButton>(w, "BitBtn3")->click();
    child<QPushButton>(w, "BitBtn2")->click();
    QCOMPARE(up, (QStringList{"consumption", "top-ups"}));
    QVERIFY(!ProgressWatch::anyLeft());
    QCOMPARE(w.consumption()->recordCount(), 2);
    QCOMPARE(w.topUps()->recordCount(), 1);
    QVERIFY(env.msgs().messages().isEmpty());
}

void TestMembers::memberOfVanishedClass()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    QVERIFY(TestDb::exec("insert into lsxsd (id, kh, ck, xsrq, zt, hykh) values"
                         " ('LS1', 1, 1, '2024-12-01', 'pos', ?)", {TestShop::MemberCard}));
    QVERIFY(TestDb::exec("delete from hykxx"));
    Tfrmhygl w;
    // A member whose class row is gone is not listed, though the form must still open. The
    // member's sale is left untouched.
    QCOMPARE(w.members()->recordCount(), 0);
    QCOMPARE(TestDb::scalar("select count(*) from lsxsd").toInt(), 1);
    // No class left: adding asks for the points settings first.
    env.msgs().expect(QStringLiteral("先进行积分设置!"));
    trigger(w, "btnAdd");
    QVERIFY(!w.editing());
    QCOMPARE(child<QTabWidget>(w, "PageControl1")->currentIndex(), 1);
}

void TestMembers::statusMenu()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    Tfrmhygl w;
    QVERIFY(w.locateMember(TestShop::MemberCard));
    const QString before = memberRows();
    // The timer is started before the click because an open popup menu can hold the call in its
    // own event loop until it closes. Closing it without a choice must change nothing.
    QTimer::singleShot(0, [] {
        if (QWidget *menu = QApplication::activePopupWidget())
            menu->close();
    });
    w.ToolButton8Click();
    QCOMPARE(memberRows(), before);
    trigger(w, "N1");
    QCOMPARE(TestDb::scalar("select zt from hygl").toString(), QStringLiteral("停用"));
    // A disabled card is answered with 9999 instead of the member's id, so callers must test for
    // that value before using the result as an id.
    QCOMPARE(CheckMemberCard(TestShop::MemberCard, QString()), 9999);
    trigger(w, "N2");
    QCOMPARE(TestDb::scalar("select zt from hygl").toString(), QStringLiteral("使用"));
}

// 15 December is a Sunday and still belongs to this week, so weeks run from Monday to Sunday. The
// 17th falls in the next week but in the same month. For the next month, 5 January lies across the
// turn of the year. B5, born in July, must appear in none of the lists.
void TestMembers::birthdays_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("today") << 0 << QStringList{"B1"};
    QTest::newRow("this week") << 1 << QStringList{"B1", "B2"};
    QTest::newRow("next week") << 2 << QStringList{"B3"};
    QTest::newRow("this month") << 3 << QStringList{"B1", "B2", "B3"};
    QTest::newRow("next month") << 4 << QStringList{"B4"};
}

void TestMembers::birthdays()
{
    QFETCH(int, choice);
    QFETCH(QStringList, expected);
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    Clock::set(Now);   // Tuesday 10 December 2024
    // The birth years differ on purpose: only month and day decide whether a birthday is due.
    addMember(QStringLiteral("B1"), QStringLiteral("今"), 1, QStringLiteral("1990-12-10"));
    addMember(QStringLiteral("B2"), QStringLiteral("周"), 1, QStringLiteral("1985-12-15"));
    addMember(QStringLiteral("B3"), QStringLiteral("下"), 1, QStringLiteral("2000-12-17"));
    addMember(QStringLiteral("B4"), QStringLiteral("元"), 1, QStringLiteral("1970-01-05"));
    addMember(QStringLiteral("B5"), QStringLiteral("夏"), 1, QStringLiteral("1970-07-05"));
    Tfrmhygl w;
    child<QRadioButton>(w, QString(QStringLiteral("rbBirthday%1").arg(choice)).toLatin1())
        ->click();
    QStringList got = cards(w.birthdays());
    got.sort();
    QCOMPARE(got, expected);
}

void TestMembers::leapDayBirthdays_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QStringList>("todays");
    QTest::addColumn<QStringList>("weeks");
    // 29 February comes up on 28 February of a common year, in both lists alike.
    QTest::newRow("28 February, common year")
        << QDate(2027, 2, 28) << QStringList{"L1", "L2"} << QStringList{"L1", "L2"};
    // 28 February 2028 is a Monday, so its week reaches 5 March and takes in all three members. In
    // 2027 the same date is a Sunday, which is why 1 March is already in the next week there. The
    // week list covers the whole week, including days already past, so L2 is still listed on the
    // 29th.
    QTest::newRow("28 February, leap year")
        << QDate(2028, 2, 28) << QStringList{"L2"} << QStringList{"L1", "L2", "L3"};
    QTest::newRow("29 February") << QDate(2028, 2, 29) << QStringList{"L1"}
                                 << QStringList{"L1", "L2", "L3"};
    QTest::newRow("1 March, common year")
        << QDate(2027, 3, 1) << QStringList{"L3"} << QStringList{"L3"};
}

void TestMembers::leapDayBirthdays()
{
    QFETCH(QDate, today);
    QFETCH(QStringList, todays);
    QFETCH(QStringList, weeks);
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    Clock::set(QDateTime(today, QTime(9, 0)));
    addMember(QStringLiteral("L1"), QStringLiteral("闰"), 1, QStringLiteral("1992-02-29"));
    addMember(QStringLiteral("L2"), QStringLiteral("末"), 1, QStringLiteral("1990-02-28"));
    addMember(QStringLiteral("L3"), QStringLiteral("初"), 1, QStringLiteral("1990-03-01"));
    Tfrmhygl w;
    // Both lists are asked of the same form, so the second click also shows that the rows of the
    // first are replaced.
    for (const auto &[choice, expected] : {std::pair{0, todays}, std::pair{1, weeks}}) {
        child<QRadioButton>(w, QString(QStringLiteral("rbBirthday%1").arg(choice)).toLatin1())
            ->click();
        QStringList got = cards(w.birthdays());
        got.sort();
        QCOMPARE(got, expected);
    }
}

void TestMembers::pointsSettings()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    Clock::set(Now);
    // The whole row is compared, so a refused save that still stored the tick or one of the dates
    // would be noticed.
    const auto row = [] { return TestDb::snapshot({QStringLiteral("select * from hyjf")}); };
    const QString before = row();
    {
        Tfrmhygl w;
        child<QCheckBox>(w, "DBCheckBox3")->setChecked(true);
        // The start on the 20th lies after the end on the 1st, so the save is refused. Moving the
        // end to the 31st is enough to make the same form save, including the tick made earlier.
        child<QDateEdit>(w, "dtpStart")->setDate(QDate(2024, 12, 20));
        child<QDateEdit>(w, "dtpStop")->setDate(QDate(2024, 12, 1));
        env.msgs().expect(QStringLiteral("日期设置错误!"));
        child<QPushButton>(w, "BitBtn1")->click();
        QCOMPARE(row(), before);
        child<QDateEdit>(w, "dtpStop")->setDate(QDate(2024, 12, 31));
        child<QPushButton>(w, "BitBtn1")->click();
        QCOMPARE(TestDb::scalar("select enddate from hyjf").toString(),
                 QStringLiteral("2024-12-31"));
        QCOMPARE(TestDb::scalar("select dbjf from hyjf").toInt(), 1);
    }
    {
        // Only a date changed: saved all the same.
        Tfrmhygl w;
        // A newly built form takes its state from the stored row: the date box is enabled because
        // dbjf was saved as 1.
        QVERIFY(child<QDateEdit>(w, "dtpStart")->isEnabled());
        child<QDateEdit>(w, "dtpStart")->setDate(QDate(2024, 12, 24));
        child<QPushButton>(w, "BitBtn1")->click();
        QCOMPARE(TestDb::scalar("select startdate from hyjf").toString(),
                 QStringLiteral("2024-12-24"));
        child<QCheckBox>(w, "DBCheckBox2")->setChecked(true);
        child<QPushButton>(w, "BitBtn1")->click();
        QCOMPARE(TestDb::scalar("select jfyn from hyjf").toInt(), 1);
        QVERIFY(IsMemberPointsEnabled());
    }
}

void TestMembers::exportAndScreenshots()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    Clock::set(Now);
    InstallPosWindows();
    QVERIFY(AppServices::hasWindow(WindowNames::ShowMembers));
    QVERIFY(TopUpMember(TestShop::MemberCard, "100", "90", "admin", QStringLiteral("开卡"), Now)
                .text.isEmpty());
    QVERIFY(TestDb::exec("insert into lsxsd (id, kh, ck, xsrq, zt, hykh) values"
                         " ('LS1', 1, 1, '2024-12-01', 'pos', ?)", {TestShop::MemberCard}));
    // The line is discounted, 70 at a rate of 0.9 giving 63, so the screenshot shows a rate other
    // than 1.
    QVERIFY(TestDb::exec("insert into lsxssp (xsid, spid, dj, sl, zje, dzl, zhje) values"
                         " ('LS1', ?, 35, 2, 70, 0.9, 63)", {TestShop::MusicBox}));
    addMember(QStringLiteral("B3"), QStringLiteral("李雷"), 1, QStringLiteral("2000-12-17"));
    Tfrmhygl w;
    w.resize(1200, 760);
    QVERIFY(w.locateMember(TestShop::MemberCard));
    w.N4Click();
    w.show();
    // The window has to be on screen before it is grabbed, or its layout may not be final.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.grab().save(screenshotPath("hygl_members.png"));
    auto *pages = child<QTabWidget>(w, "PageControl1");
    pages->setCurrentIndex(1);
    w.grab().save(screenshotPath("hygl_points.png"));

    const QString target = env.path(QStringLiteral("classes"));
    // Stands in for the file dialog. The chosen path has no extension, and the export is expected
    // to add .xlsx itself.
    w.setExportChooser([&](QWidget *, const QString &) { return target; });
    trigger(w, "ToolButton1");
    QVERIFY(QFileInfo::exists(target + QStringLiteral(".xlsx")));
    QCOMPARE(PromptText, QString());

    pages->setCurrentIndex(2);   // entering the page lists next week's birthdays
    QCOMPARE(cards(w.birthdays()), QStringList{"B3"});
    w.grab().save(screenshotPath("hygl_birthdays.png"));

    CurMemberCardNo = TestShop::MemberCard;
    Tfrmhyxf topUp;
    type(topUp, "edtAmount", QStringLiteral("100"));
    topUp.grab().save(screenshotPath("hyxf_topup.png"));
    CurCardClassName = QStringLiteral("金卡");
    Tfrmhyksz cls;
    cls.grab().save(screenshotPath("hyksz_class.png"));

    // Esc closes even while editing.
    trigger(w, "btnAdd");
    // The key differs from the close action, which is refused during editing: here the window goes
    // without a message and the unsaved input is dropped.
    QTest::keyClick(&w, Qt::Key_Escape);
    QVERIFY(!w.isVisible());
}

// Creates the QApplication the widgets need and runs the slots. The moc file is included below
// because a class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestMembers)
#include "tst_hygl.moc"
