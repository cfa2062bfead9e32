/*
 * Checks the rules a data grid follows: its filters and SQL, which tool buttons show, row colours,
 * status texts, sorting, calculated fields, number format and fonts. Most tests are tables: a slot
 * ending in _data adds rows of inputs and expected results, and the slot of the same name fetches
 * one row and compares. Rules that need a record or a table lookup get it through a callable, so
 * they run without a database. The notices test opens a real database, the font test writes a
 * profile file, and the last test changes global variables and checks that they are reset.
 */
#include "core/Globals.h"
#include "core/GridState.h"
#include "core/GridWindowApi.h"
#include "grid/Font.h"
#include "grid/GridField.h"
#include "grid/GridRules.h"
#include "platform/settings/ProfileFile.h"
#include "core/UserAdmin.h"
#include "platform/db/SqlDialect.h"
#include "platform/text/Currency.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"

#include <QGuiApplication>
#include <QPalette>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <cmath>
#include <limits>

using namespace GridRules;

namespace {

using Row = QMap<QString, QVariant>;

// A record for the colour and tool rules: a missing field throws as a data set does.
std::function<QVariant(const QString &)> record(const Row &row)
{
    // The row is captured by value, so the returned function stays valid after a temporary such as
    // record(Row{}) is gone. A field that is present but null returns a null value; an absent
    // field throws. The rules have to cope with both.
    return [row](const QString &field) -> QVariant {
        if (!row.contains(field))
            throw std::runtime_error("no field");
        return row.value(field);
    };
}

} // namespace

// Qt Test pairs the slots by name and calls the test once for each row its _data slot added; a
// slot without such a partner runs once. A renamed test therefore needs its _data slot renamed
// too, or its QFETCH calls find no data.
class TestGridRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void deptCondition_data();
    void deptCondition();
    void openFilter_data();
    void openFilter();
    void selectSql();
    void notices_data();
    void notices();
    void activationTools_data();
    void activationTools();
    void modes();
    void studentViews_data();
    void studentViews();
    void treeSources_data();
    void treeSources();
    void rowColours_data();
    void rowColours();
    void recordTools();
    void statusTexts_data();
    void statusTexts();
    void hintLines();
    void titleSort();
    void documentTargets_data();
    void documentTargets();
    void attachmentCells_data();
    void attachmentCells();
    void detailFilter();
    void calcDefinitions_data();
    void calcDefinitions();
    void hashFormat_data();
    void hashFormat();
    void hashFormatAsTheMask();
    void fonts();
    // Slots run in the order they are declared, so this one, which overwrites global variables,
    // comes after the others.
    void sharedStateReset();
};

// In the refused rows the expected text is the department condition alone: a bad user condition is
// dropped whole, never joined in part.
void TestGridRules::deptCondition_data()
{
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("refused");
    QTest::newRow("empty") << "" << "销售部" << "dept='销售部'" << false;
    // A condition of blanks counts as empty. Joined as it is, it would give "(   ) and
    // (dept=...)", which is not valid SQL.
    QTest::newRow("blank") << "   " << "销售部" << "dept='销售部'" << false;
    QTest::newRow("simple") << "a=1" << "销售部" << "(a=1) and (dept='销售部')" << false;
    // Without the parentheses b=2 would show every department's rows.
    QTest::newRow("or") << "a=1 or b=2" << "销售部" << "(a=1 or b=2) and (dept='销售部')"
                        << false;
    QTest::newRow("apostrophe") << "" << "O'Neil部" << "dept='O''Neil部'" << false;
    // Read as the window reads it: #NOW# is a date once the open filter is rewritten.
    QTest::newRow("now") << "d<=#NOW#" << "销售部" << "(d<=#NOW#) and (dept='销售部')" << false;
    // A condition that closes the parentheses around it, or is cut off, would reach the
    // other departments: the department condition alone holds.
    QTest::newRow("closing the parentheses") << "id=1) or (1=1" << "财务部" << "dept='财务部'"
                                             << true;
    // Wrapped in parentheses this would read "((id=1 or 1=1) and (dept=...)", with one parenthesis
    // never closed.
    QTest::newRow("open parenthesis") << "(id=1 or 1=1" << "财务部" << "dept='财务部'" << true;
    // An unclosed quote would run on through the text joined after it, up to the apostrophe that
    // opens the department name, and take the department condition into the string.
    QTest::newRow("open quote") << "bz='x" << "财务部" << "dept='财务部'" << true;
    // Quotes and parentheses balance here, so the refusal has to come from the function call
    // itself.
    QTest::newRow("server function") << "pg_sleep(9) is null" << "财务部" << "dept='财务部'"
                                     << true;
    // The 5000 parentheses on each side match and a=1 is accepted elsewhere, which leaves the
    // depth as the reason for refusal.
    QTest::newRow("too deep")
        << QString(QString("(").repeated(5000) + "a=1" + QString(")").repeated(5000))
        << "财务部" << "dept='财务部'" << true;
}

void TestGridRules::deptCondition()
{
    QFETCH(QString, condition);
    QFETCH(QString, group);
    QFETCH(QString, expected);
    QFETCH(bool, refused);
    QString why;
    // The reason starts out empty, so its prefix tells the two outcomes apart: a refused condition
    // has to return the bare department condition and also say why, and an accepted one must not
    // report a filter error.
    QCOMPARE(JoinDeptCondition(condition, QStringLiteral("dept"), group, &why), expected);
    QCOMPARE(why.startsWith(QStringLiteral("过滤条件错误：")), refused);
}

void TestGridRules::openFilter_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("expected");
    // The upper-case IS between blanks becomes "=", while the lower-case "is" in the same filter
    // stays.
    QTest::newRow("is") << "a IS null and b is null" << "a = null and b is null";
    // The macro is replaced in either case of letters, and the # signs around it are kept: #NOW#
    // gives #2026-03-05#, a bare now gives 2026-03-05.
    QTest::newRow("now") << "d=#NOW# or e<now" << "d=#2026-03-05# or e<2026-03-05";
    // KNOWN holds the letters NOW but is another word, so a plain text replace would spoil the
    // field name.
    QTest::newRow("known untouched") << "KNOWN=1 and d=NOW" << "KNOWN=1 and d=2026-03-05";
    QTest::newRow("nowhere untouched") << "NOWHERE='x'" << "NOWHERE='x'";
    QTest::newRow("empty") << "" << "";
    // Quoted values and bracketed names are the user's text, never the macro.
    QTest::newRow("department NOW") << "(a=1) and (dept='NOW')" << "(a=1) and (dept='NOW')";
    QTest::newRow("double quotes") << "bz=\"now\" and d<now" << "bz=\"now\" and d<2026-03-05";
    QTest::newRow("quoted IS") << "bz=' IS ' and a IS null" << "bz=' IS ' and a = null";
    QTest::newRow("doubled apostrophe") << "bz='it''s NOW' or c IS null"
                                        << "bz='it''s NOW' or c = null";
    QTest::newRow("bracketed name") << "[now]=1 and [x is y]=2" << "[now]=1 and [x is y]=2";
    // With no closing apostrophe the rest of the filter counts as quoted text, and NOW stays as
    // typed.
    QTest::newRow("open quote") << "a='NOW" << "a='NOW";
}

void TestGridRules::openFilter()
{
    QFETCH(QString, filter);
    QFETCH(QString, expected);
    // A fixed date keeps the expected texts constant. Its one-digit month and day also show the
    // padding: 5 March is written 03-05.
    QCOMPARE(RewriteOpenFilter(filter, QDate(2026, 3, 5)), expected);
}

void TestGridRules::selectSql()
{
    // An empty field list selects all columns. The table argument goes in as given, so any quoting
    // is up to the caller.
    QCOMPARE(GridSelectSql(QStringLiteral("礼品"), 2, QStringLiteral("u"), QStringLiteral("部"),
                           QString(), QStringLiteral("\"t\"")),
             QStringLiteral("select * from \"t\""));
    QCOMPARE(GridSelectSql(QStringLiteral("礼品"), 2, QStringLiteral("u"), QStringLiteral("部"),
                           QStringLiteral(" a,b "), QStringLiteral("t")),
             QStringLiteral("select a,b from t"));
    // At level 0 the notice query still reads the table passed in. The restricted form for the
    // other levels is run against real rows in notices().
    QVERIFY(GridSelectSql(QStringLiteral("文件通知查询"), 0, QStringLiteral("a"), QString(),
                          QString(), QStringLiteral("t"))
                .endsWith(QStringLiteral("from t")));
}

// The notices a user of levels 1 to 3 sees: whole entries of the grant list, never a part of
// another name, and no name's wildcard widens the match.
void TestGridRules::notices_data()
{
    // Each database kind runs the whole test, because matching inside a text column must give the
    // same rows on both.
    QTest::addColumn<QString>("kind");
    QTest::newRow("library") << "sqlite";
    QTest::newRow("server") << "postgres";
}

void TestGridRules::notices()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_FRESH(env, kind);
    // Quoting and column types come from the dialect, so one create statement serves both kinds of
    // database.
    const SqlDialect &d = Db::dialect();
    const QString table = d.quoteName(QStringLiteral("文件通知"));
    QVERIFY(TestDb::exec(QStringLiteral("create table ") + table
                         + QStringLiteral(" (id integer, title ") + d.textType(20)
                         + QStringLiteral(", ") + d.quoteName(QStringLiteral("权限"))
                         + QStringLiteral(" ") + d.memoType() + u')'));
    // The stored text is built by GrantList rather than typed here, so the query is tested against
    // the form that function really produces, one entry per line.
    const auto grants = [](const QStringList &users, const QStringList &departments) {
        return GrantList(users, departments).join(QStringLiteral("\r\n"));
    };
    // Two rows do not come from GrantList. The hand-written one has bare line feeds and the entry
    // "张 三" with a blank inside, which must not count as 张三. The last has a null grant list and
    // must not be shown to anyone listed below.
    const QList<QPair<QString, QString>> rows = {
        {"给张三", grants({"张三"}, {})},
        {"给张", grants({"张"}, {})},
        {"给张三和李四", grants({"张三", "李四"}, {})},
        {"给财务部", grants({}, {"财务部"})},
        {"手写", "O'Hara\n甲\n张 三"},
        {"无人", QString()},
    };
    // Ids rise from 1 in the order of the list, so "order by id" returns the titles in a known
    // order and the lists can be compared directly.
    int id = 0;
    for (const auto &r : rows) {
        QVERIFY(TestDb::exec(QStringLiteral("insert into ") + table
                                 + QStringLiteral(" values (?, ?, ?)"),
                             {++id, r.first, r.second}));
    }
    struct Case {
        const char *what;
        QString user, group;
        QStringList seen;
    };
    // 张 is the start of 张三, so a plain substring search would show too many rows. As LIKE
    // patterns, "%" and "_" would match nearly any text. With user and group both empty the query
    // must return nothing, not the rows whose list is empty.
    const QList<Case> cases = {
        {"whole name", "张三", "", {"给张三", "给张三和李四"}},
        {"part of a name", "张", "", {"给张"}},
        {"last line", "李四", "", {"给张三和李四"}},
        {"department", "王五", "财务部", {"给财务部"}},
        {"percent", "%", "", {}},
        {"underscore", "_", "_", {}},
        {"unpadded, line feeds", "O'Hara", "", {"手写"}},
        {"nobody", "", "", {}},
    };
    for (const Case &c : cases) {
        QSqlQuery q(Db::sharedDb());
        // The rows come from the 文件通知 table created above although the argument is "t": for a
        // restricted level the select names the notice table itself.
        QVERIFY2(q.exec(GridSelectSql(QStringLiteral("文件通知查询"), 3, c.user, c.group,
                                      QString(), QStringLiteral("t"))
                        + QStringLiteral(" order by id")),
                 qPrintable(q.lastError().text()));
        QStringList titles;
        while (q.next())
            titles << q.value(QStringLiteral("title")).toString();
        // The label and the titles found go into the message, since all cases share one data row
        // and the line number alone would not tell which one failed.
        QVERIFY2(titles == c.seen, qPrintable(QLatin1String(c.what) + u": "
                                              + titles.join(u',')));
    }
}

void TestGridRules::activationTools_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("level");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("plain") << "礼品" << 0 << QStringList();
    QTest::newRow("设备管理") << "设备管理" << 2 << QStringList{"SBTJ"};
    QTest::newRow("设备报废") << "设备报废" << 2 << QStringList{"bfbatch"};
    // The same caption at levels 1 and 2 shows that this button depends on the user's level as
    // well: level 1 gets btnFz, level 2 does not.
    QTest::newRow("拟入党 manager") << "拟入党信息表" << 1 << QStringList{"btnFz"};
    QTest::newRow("拟入党 staff") << "拟入党信息表" << 2 << QStringList();
    QTest::newRow("党费登记") << "党费登记" << 3 << QStringList{"btndfcalc"};
    QTest::newRow("请假登记") << "请假登记" << 3 << QStringList{"btnxj"};
    QTest::newRow("密件归还") << "密件归还" << 3 << QStringList{"btngh"};
    QTest::newRow("计算机类资产") << "计算机类资产" << 3 << QStringList{"btnTM"};
    QTest::newRow("装备交接清单") << "装备交接清单" << 3 << QStringList{"btnpwd"};
    QTest::newRow("邮编大全") << "邮编大全" << 3 << QStringList{"btnMobile"};
}

void TestGridRules::activationTools()
{
    QFETCH(QString, caption);
    QFETCH(int, level);
    QFETCH(QStringList, shown);
    QStringList got;
    // Both rule lists are joined because either may name a button. Entries that are not visible
    // add nothing to the result, yet their neverHide flag is still checked.
    for (const ToolVisibility &t : ActivationTools(caption, level) + FirstActivationTools(caption)) {
        if (t.visible)
            got << t.name;
        // Only the hand-over button is never hidden by the rule.
        QCOMPARE(t.neverHide, t.name == QLatin1String("btnpwd"));
    }
    QCOMPARE(got, shown);
}

void TestGridRules::modes()
{
    // The first argument is enough by itself, whatever the caption. Without it, the attendance
    // caption gives the mode at level 0 but not at level 1.
    QVERIFY(UpdateOnlyMode(true, 2, QStringLiteral("礼品")));
    QVERIFY(UpdateOnlyMode(false, 0, QStringLiteral("考勤登记表")));
    QVERIFY(!UpdateOnlyMode(false, 1, QStringLiteral("考勤登记表")));
    QVERIFY(!UpdateOnlyMode(false, 0, QStringLiteral("礼品")));
    QVERIFY(RepostsMasterAfterDetail(QStringLiteral("出库登记")));
    QVERIFY(RepostsMasterAfterDetail(QStringLiteral("案件办理")));
    QVERIFY(!RepostsMasterAfterDetail(QStringLiteral("合同信息")));
}

void TestGridRules::studentViews_data()
{
    QTest::addColumn<QString>("module");
    QTest::addColumn<QString>("table");
    QTest::addColumn<bool>("view");
    QTest::addColumn<QString>("classField");
    QTest::addColumn<QString>("button");
    QTest::newRow("graduation") << "学生毕业" << "学生档案" << true << "班级" << "btnBYCL";
    QTest::newRow("kindergarten") << "学生调班" << "t_jcyerxx" << true << "class" << "btnBJTZ";
    QTest::newRow("幼儿信息") << "学生升级" << "幼儿信息" << true << "class" << "btnSJCL";
    // The button follows from the module alone, while the class view needs a matching module and
    // table: 学生毕业 with 礼品 keeps its button but has no view.
    QTest::newRow("other table") << "学生毕业" << "礼品" << false << "" << "btnBYCL";
    QTest::newRow("other module") << "学生档案" << "学生档案" << false << "" << "";
}

void TestGridRules::studentViews()
{
    QFETCH(QString, module);
    QFETCH(QString, table);
    QFETCH(bool, view);
    QFETCH(QString, classField);
    QFETCH(QString, button);
    QString field;
    // The field starts empty and must still be empty when there is no view, so the function may
    // not write a field name in that case.
    QCOMPARE(StudentClassView(module, table, &field), view);
    QCOMPARE(field, classField);
    QCOMPARE(StudentViewButton(module), button);
}

void TestGridRules::treeSources_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("deptAllowed");
    // Anything not in this list fails to open, which is how a row forces the rule on to its next
    // choice of table or field list.
    QTest::addColumn<QStringList>("tables");   // "table:fields" that open
    QTest::addColumn<QString>("dept");
    QTest::addColumn<QString>("category");
    QTest::addColumn<bool>("runDept");
    QTest::addColumn<bool>("runCategory");
    const QString use3 = "使用部门:部门,二级部门,三级部门";
    const QString use2 = "使用部门:部门,二级部门";
    QTest::newRow("设备管理 full") << "设备管理" << true
                               << QStringList{use3, "设备分类:类别,二级分类"}
                               << use3 << "设备分类:类别,二级分类" << false << false;
    // The department table could be opened here, but the false flag has to keep the department
    // tree empty all the same.
    QTest::newRow("设备管理 restricted") << "设备管理" << false << QStringList{use3} << ""
                                     << "" << false << false;
    QTest::newRow("fallback dept table") << "人事档案" << true
                                         << QStringList{"部门信息:部门,二级部门"}
                                         << "部门信息:部门,二级部门" << "" << false << false;
    QTest::newRow("资产类别 runs") << "资产类别" << true
                               << QStringList{"固定资产类别:类别,二级分类,三级分类"} << ""
                               << "固定资产类别:类别,二级分类,三级分类" << false << true;
    QTest::newRow("员工档案") << "员工档案" << true << QStringList{"部门信息:单位,部门"}
                          << "部门信息:单位,部门" << "" << false << false;
    // Only the two-level field list opens, so the three-level one has to fail first and the rule
    // has to go on to the shorter list.
    QTest::newRow("部门信息 second choice") << "部门信息" << true << QStringList{use2} << use2
                                        << "" << true << false;
    // An openable table is not enough: the caption 礼品 has no tree, so both sources stay empty.
    QTest::newRow("nothing") << "礼品" << true << QStringList{use3} << "" << "" << false << false;
}

void TestGridRules::treeSources()
{
    QFETCH(QString, caption);
    QFETCH(bool, deptAllowed);
    QFETCH(QStringList, tables);
    QFETCH(QString, dept);
    QFETCH(QString, category);
    QFETCH(bool, runDept);
    QFETCH(bool, runCategory);
    // The callable answers from the row's list, and table and fields must both match exactly. The
    // order of choices can thus be tested without creating tables.
    const TreeSources s = ResolveTreeSources(
        caption, deptAllowed, [&](const QString &t, const QString &f) {
            return tables.contains(t + QLatin1Char(':') + f);
        });
    // An empty table gives an empty text instead of ":", so that "no tree" compares equal to the
    // empty column.
    const auto join = [](const QString &t, const QString &f) {
        return t.isEmpty() ? QString() : t + QLatin1Char(':') + f;
    };
    QCOMPARE(join(s.deptTable, s.deptFields), dept);
    QCOMPARE(join(s.categoryTable, s.categoryFields), category);
    QCOMPARE(s.runDeptAtOnce, runDept);
    QCOMPARE(s.runCategoryAtOnce, runCategory);
}

void TestGridRules::rowColours_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("recNo");
    QTest::addColumn<Row>("row");
    QTest::addColumn<int>("colour");   // -1: unchanged
    QTest::newRow("repair") << "设备管理" << 2 << Row{{"使用情况", "维修中"}} << 0x0000FF;
    // Record 2 is even, yet this title gets no stripe, unlike 礼品 further down. Stripes belong to
    // titles without a colour rule of their own.
    QTest::newRow("in use, no stripe") << "设备查询" << 2 << Row{{"使用情况", "在用"}} << -1;
    QTest::newRow("leave open") << "请假登记" << 1 << Row{{"销假时间", QVariant()}} << 0x00FFFF;
    QTest::newRow("leave closed") << "请假登记" << 1 << Row{{"销假时间", "2026-01-01"}} << -1;
    QTest::newRow("car out") << "车辆派遣" << 1
                             << Row{{"回车时间", QVariant()}, {"车辆状态", "已派出"}} << 0x00FFFF;
    // Once the return time is filled the colour goes, even though the status still reads 已派出.
    QTest::newRow("car back") << "车辆派遣" << 1
                              << Row{{"回车时间", "10:00"}, {"车辆状态", "已派出"}} << -1;
    // An empty string counts as not returned, just as a null does in the rows above.
    QTest::newRow("secret lent") << "密件借出" << 1 << Row{{"归还时间", ""}} << 0x00FFFF;
    // The blanks around the value are ignored, but the rest must match as a whole: 稍关注 and 重点关注
    // both contain 关注 and still get colours of their own.
    QTest::newRow("三知 mild") << "三知工作" << 1 << Row{{"总体分析结论", " 稍关注 "}} << 0xFF8000;
    QTest::newRow("三知 watch") << "基层三知工作" << 1 << Row{{"总体分析结论", "关注"}} << 0x00FFFF;
    QTest::newRow("三知 close") << "三知工作" << 1 << Row{{"总体分析结论", "重点关注"}} << 0x0000FF;
    // With no fields at all the accessor throws. The rule has to take that as "no colour" and not
    // let the exception reach the painting code.
    QTest::newRow("missing field") << "请假登记" << 2 << Row{} << -1;
    QTest::newRow("other even") << "礼品" << 4 << Row{} << 0xF6F6F6;
    QTest::newRow("other odd") << "礼品" << 3 << Row{} << -1;
    QTest::newRow("other even, no stripes") << "礼品" << -4 << Row{} << -1;
    // Turning the stripes off leaves the colours that mark a state.
    QTest::newRow("repair, no stripes") << "设备管理" << -2 << Row{{"使用情况", "维修中"}}
                                        << 0x0000FF;
}

void TestGridRules::rowColours()
{
    QFETCH(QString, title);
    QFETCH(int, recNo);
    QFETCH(Row, row);
    QFETCH(int, colour);
    // A negative record number: the same row with the stripes off.
    const std::optional<int> c = RowBackground(title, qAbs(recNo), record(row), recNo > 0);
    // No colour in the table is negative, so -1 can mark a result without a value.
    QCOMPARE(c.value_or(-1), colour);
}

void TestGridRules::recordTools()
{
    const Row open{{"销假时间", QVariant()}};
    RecordTools t = RecordChangeTools(QStringLiteral("请假登记"), false, true, record(open));
    QCOMPARE(t.enabled, (QList<QPair<QString, bool>>{{"btnxj", true}}));
    // The record and the third argument are as before; the second argument alone turns the button
    // off.
    t = RecordChangeTools(QStringLiteral("请假登记"), true, true, record(open));
    QCOMPARE(t.enabled, (QList<QPair<QString, bool>>{{"btnxj", false}}));
    // The record lacks the field this rule reads, and the exception has to end as a disabled
    // button.
    t = RecordChangeTools(QStringLiteral("密件归还"), false, true, record(Row{}));
    QCOMPARE(t.enabled, (QList<QPair<QString, bool>>{{"btngh", false}}));
    t = RecordChangeTools(QStringLiteral("拟入党信息表"), false, false, record(Row{}));
    QCOMPARE(t.enabled, (QList<QPair<QString, bool>>{{"btnFz", false}}));
    QVERIFY(t.ageVisible);
    QVERIFY(RecordChangeTools(QStringLiteral("党员信息表"), false, true, record(Row{})).ageVisible);
    QVERIFY(!RecordChangeTools(QStringLiteral("人事档案"), false, true, record(Row{})).ageVisible);
}

void TestGridRules::statusTexts_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("editMode");
    QTest::addColumn<bool>("carry");
    QTest::addColumn<QString>("text");
    const int browse = int(DataSetState::Browse);
    QTest::newRow("query only") << browse << true << false << false << "只读|浏览";
    QTest::newRow("default") << browse << true << true << false << "只读|浏览|Ctrl+E 切换编辑模式";
    QTest::newRow("after Ctrl+E") << browse << false << true << false << "浏览|Ctrl+E 切换编辑模式";
    // While inserting, the Ctrl+E hint is gone although edit mode is set, and the carry flag adds
    // its own part.
    QTest::newRow("insert carry") << int(DataSetState::Insert) << false << true << true
                                  << "添加新记录|携带模式";
    QTest::newRow("edit") << int(DataSetState::Edit) << false << true << false << "编辑记录";
}

void TestGridRules::statusTexts()
{
    QFETCH(int, state);
    QFETCH(bool, readOnly);
    QFETCH(bool, editMode);
    QFETCH(bool, carry);
    QFETCH(QString, text);
    QCOMPARE(StatusModeText(DataSetState(state), readOnly, editMode, carry), text);
    QCOMPARE(RecordPositionText(3, 10), QStringLiteral("3/10"));
    // Without a valid record number only the count is shown, not "-1/10".
    QCOMPARE(RecordPositionText(-1, 10), QStringLiteral("10"));
}

void TestGridRules::hintLines()
{
    // The limit is 60 lines. Exactly 60 (f0 to f59) pass unchanged; with 70 the first 60 stay and
    // one line of dots takes the place of the other ten.
    QString sixty, seventy;
    for (int i = 0; i < 70; ++i) {
        const QString line = QStringLiteral("【f%1】v\r\n").arg(i);
        if (i < 60)
            sixty += line;
        seventy += line;
    }
    QCOMPARE(LimitHintLines(sixty), sixty);
    QCOMPARE(LimitHintLines(seventy), sixty + QStringLiteral("......\r\n"));
    QCOMPARE(LimitHintLines(QString()), QString());
}

void TestGridRules::titleSort()
{
    // Each step starts from the marker the last one returned, as repeated clicks on a title do:
    // ascending, then descending, then no sort order, with the marker still Up.
    SortStep s = TitleSortStep(SortMarker::None, false, QStringLiteral("f"));
    QCOMPARE(s.marker, SortMarker::Down);
    QCOMPARE(s.sort, QStringLiteral("f ASC"));
    s = TitleSortStep(s.marker, false, QStringLiteral("f"));
    QCOMPARE(s.marker, SortMarker::Up);
    QCOMPARE(s.sort, QStringLiteral("f DESC"));
    s = TitleSortStep(s.marker, false, QStringLiteral("f"));
    QCOMPARE(s.marker, SortMarker::Up);
    QCOMPARE(s.sort, QString());
    // With the flag set, the same Down marker that led to DESC above now clears both marker and
    // order.
    s = TitleSortStep(SortMarker::Down, true, QStringLiteral("f"));
    QCOMPARE(s.marker, SortMarker::None);
    QCOMPARE(s.sort, QString());
}

void TestGridRules::documentTargets_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("target");
    QTest::newRow("mail") << "a@b.c" << "mailto:a@b.c";
    // The program folder is put in front of a bare file name only. A path with a folder in it, as
    // in the next row, stays relative and just has its backslashes turned.
    QTest::newRow("bare file") << "说明.doc" << "/prog/说明.doc";
    QTest::newRow("windows path") << "docs\\x.doc" << "docs/x.doc";
    QTest::newRow("absolute") << "/srv/x.doc" << "/srv/x.doc";
    QTest::newRow("http") << "http://shop.example/a" << "http://shop.example/a";
    QTest::newRow("https") << "https://shop.example/a" << "https://shop.example/a";
    // An empty cell must stay empty; with the folder added it would open the program directory.
    QTest::newRow("empty") << "" << "";
}

void TestGridRules::documentTargets()
{
    QFETCH(QString, value);
    QFETCH(QString, target);
    QCOMPARE(DocumentTarget(value, QStringLiteral("/prog/")), target);
}

void TestGridRules::attachmentCells_data()
{
    QTest::addColumn<bool>("content");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("text");   // "-": drawn as a picture
    QTest::newRow("doc") << true << ".doc" << "包含附件:(.doc)";
    QTest::newRow("no extension") << true << "" << "包含附件:";
    QTest::newRow("empty") << false << ".doc" << "无附件";
    QTest::newRow("jpg") << true << ".JPG" << "-";
    QTest::newRow("jpg lower") << true << ".jpg" << "-";
    // The picture extensions are checked before the content: a .bmp without content is still left
    // to the picture drawing, while an empty .doc gets the "no attachment" text.
    QTest::newRow("bmp") << false << ".Bmp" << "-";
}

void TestGridRules::attachmentCells()
{
    QFETCH(bool, content);
    QFETCH(QString, extension);
    QFETCH(QString, text);
    QCOMPARE(AttachmentCellText(content, extension).value_or(QStringLiteral("-")), text);
}

void TestGridRules::detailFilter()
{
    // The apostrophe in the key value is doubled, so O'1 stays one literal. The empty second field
    // leaves out its whole part, with no dangling "and".
    QCOMPARE(DetailFilter(QStringLiteral("单号"), QStringLiteral("O'1"), QString(), QString(),
                          QString()),
             QStringLiteral("单号='O''1'"));
    QCOMPARE(DetailFilter(QStringLiteral("a"), QStringLiteral("1"), QStringLiteral("b"),
                          QStringLiteral("2"), QStringLiteral("c>3")),
             QStringLiteral("a='1' and b='2' and c>3"));
}

void TestGridRules::calcDefinitions_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("evaluated");
    QTest::newRow("named") << "利润:售价-进价" << 0 << "利润" << "售价-进价" << "售价-进价";
    // The index counts from 0 and the made-up name from 1, so n = 1 gives 计算2.
    QTest::newRow("no colon") << "a*2" << 1 << "计算2" << "a*2" << "a*2";
    // The two functions differ here: the parsed definition keeps the blanks around the expression,
    // the part meant for evaluation is trimmed.
    QTest::newRow("blanks") << "x: a + b " << 0 << "x" << " a + b " << "a + b";
    QTest::newRow("name only") << "利润:" << 0 << "利润" << "" << "";
    QTest::newRow("serial") << "序号:序号" << 0 << "序号" << "序号" << "序号";
}

void TestGridRules::calcDefinitions()
{
    QFETCH(QString, stored);
    QFETCH(int, n);
    QFETCH(QString, name);
    QFETCH(QString, expression);
    QFETCH(QString, evaluated);
    const CalcDefinition d = ParseCalcField(stored, n);
    QCOMPARE(d.name, name);
    QCOMPARE(d.expression, expression);
    QCOMPARE(CalcExpressionPart(stored), evaluated);
}

void TestGridRules::hashFormat_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0.0 << "";
    // The mask has no fixed digit before the point, so the leading zero is dropped; trailing zeros
    // go as well, which is why 1234.5 is not written 1234.50.
    QTest::newRow("half") << 0.5 << ".5";
    QTest::newRow("negative half") << -0.5 << "-.5";
    QTest::newRow("whole") << 12.0 << "12";
    QTest::newRow("rounded") << 12.345 << "12.35";
    QTest::newRow("tiny") << 0.001 << "";
    QTest::newRow("money") << 1234.5 << "1234.5";
    // A value that rounds to zero gives an empty text, and no minus sign may be left over from the
    // input.
    QTest::newRow("negative tiny") << -0.001 << "";
    QTest::newRow("large") << 12345678.9 << "12345678.9";
    // Rounding works on the shortest decimal form, not on the binary value below it.
    QTest::newRow("stored half up") << 1.005 << "1.01";
    // The double nearest to 2.675 lies slightly below it, so rounding the binary value would give
    // 2.67. The shortest form "2.675" ends in an exact half, which rounds up to 2.68.
    QTest::newRow("stored half up 2") << 2.675 << "2.68";
    QTest::newRow("carry into the whole") << 0.995 << "1";
    // Rounding the third decimal, 6, turns .99 into 1.00 and the carry runs through all three
    // nines, giving a whole part one digit longer than before.
    QTest::newRow("carry through nines") << -999.996 << "-1000";
    QTest::newRow("rounds to zero") << -0.004999 << "";
    // Halves round away from zero: -0.005 becomes -.01, while -0.004999 above falls short of the
    // half and vanishes.
    QTest::newRow("half a cent") << -0.005 << "-.01";
    QTest::newRow("no decimals past 1e21") << 1e21 << "1000000000000000000000";
    QTest::newRow("smallest") << 5e-324 << "";
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << "";
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << "";
}

void TestGridRules::hashFormat()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(FormatHashTwoDecimals(value), text);
}

// The column's own formatting must write what the grid's "#.##" mask writes for any finite
// value: magnitudes from 1e-6 to 1e17 and values on and near a half cent, both signs.
void TestGridRules::hashFormatAsTheMask()
{
    // A fixed seed produces the same values on every run, so a failure can be repeated.
    QRandomGenerator random(20261214);
    QList<double> values;
    for (int i = 0; i < 20000; ++i) {
        // The upper bound is exclusive, so the exponents run from -6 to 17.
        const double magnitude = std::pow(10.0, random.bounded(-6, 18));
        // Shifting the range 0 to 1 by a half and doubling it gives values from -magnitude up to
        // +magnitude.
        values << (random.generateDouble() - 0.5) * 2 * magnitude;
        // Whole cents and half cents, as sums of money and their halves are.
        const double cents = double(random.bounded(2000000)) - 1000000;
        // With cents = 3 this adds 0.03, 0.035 and 0.015. The last two lie on a half cent, where a
        // formatter working on the binary value would most easily differ from the mask.
        values << cents / 100 << (cents + 0.5) / 100 << cents / 200;
    }
    // The ends of the double range, the negative zero and sums whose carry adds a digit are
    // unlikely to come up at random, so they are listed.
    values << std::numeric_limits<double>::max() << -std::numeric_limits<double>::max()
           << std::numeric_limits<double>::min() << 0.0 << -0.0 << 9.995 << 99.995 << 0.015;
    const NumberMask mask(QStringLiteral("#.##"));
    for (double v : values) {
        const QString expected = mask.format(v);
        // Seventeen significant digits in the message are enough to recover the exact double that
        // failed.
        if (FormatHashTwoDecimals(v) != expected)
            QFAIL(qPrintable(QStringLiteral("%1: %2, the mask %3")
                                 .arg(v, 0, 'g', 17)
                                 .arg(FormatHashTwoDecimals(v), expected)));
    }
}

void TestGridRules::fonts()
{
    TestEnv env;
    ProfileFile ini(env.path(QStringLiteral("tiq.ini")));
    // The base font is bold so that a style set by the rule can be told from one merely inherited.
    QFont base;
    base.setBold(true);
    GridFonts f = ReadGridFonts(ini, QStringLiteral("礼品"), base);
    QCOMPARE(f.content.pointSize(), 8);
    QVERIFY(!f.content.bold());   // "常规" by default
    QCOMPARE(f.contentColor, QGuiApplication::palette().color(QPalette::WindowText));
    QVERIFY(!f.content.family().isEmpty());

    // "大" is not a number, so the content size has to stay at the default of 8 instead of becoming
    // 0.
    ini.writeString(QStringLiteral("礼品Grid"), QStringLiteral("FontSize"), QStringLiteral("大"));
    ini.writeString(QStringLiteral("礼品Grid"), QStringLiteral("TitleFontSize"), QStringLiteral("12"));
    ini.writeString(QStringLiteral("礼品Grid"), QStringLiteral("TitleFontStyle"),
                    QStringLiteral("加粗 倾斜"));
    // The low byte of the stored colour is red: 0x0000FF is read back as pure red, not as blue.
    ini.writeInteger(QStringLiteral("礼品Grid"), QStringLiteral("TitleColor"), 0x0000FF);
    // Unlike a missing entry, which means 常规 and clears the bold of the base font, an unknown name
    // leaves that bold in place.
    ini.writeString(QStringLiteral("礼品Grid"), QStringLiteral("FontStyle"), QStringLiteral("花体"));
    f = ReadGridFonts(ini, QStringLiteral("礼品"), base);
    QCOMPARE(f.content.pointSize(), 8);
    QVERIFY(f.content.bold());   // an unknown style name leaves the style
    QCOMPARE(f.title.pointSize(), 12);
    QVERIFY(f.title.bold() && f.title.italic());
    // The name built from the font equals the text stored for it, so a style survives being read
    // and written again.
    QCOMPARE(FontStyleName(f.title), QStringLiteral("加粗 倾斜"));
    QCOMPARE(f.titleColor, QColor(Qt::red));
}

void TestGridRules::sharedStateReset()
{
    // Each variable first gets a value different from its default, since otherwise the checks
    // below would pass even if the reset did nothing.
    GridOpenFilter = QStringLiteral("a=1");
    GridDeptRestricted = true;
    CopyBuffer = {QStringLiteral("x")};
    PrintCopies = 3;
    PrintPreview = false;
    StatWizardMode = true;
    ResetGlobals();
    QVERIFY(GridOpenFilter.isEmpty());
    QVERIFY(!GridDeptRestricted);
    QVERIFY(CopyBuffer.isEmpty());
    QCOMPARE(PrintCopies, 1);
    QVERIFY(PrintPreview);
    QVERIFY(!StatWizardMode);
}

// The macro creates the application object before any test runs; the font test needs it for QFont
// and the palette. The .moc include follows because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_MAIN(TestGridRules)
#include "tst_gridrules.moc"
