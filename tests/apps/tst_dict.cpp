// The data dictionary editor: making and refreshing an application's rows from its table, the
// checks of defaults and ranges, and the window's tree, buttons and commands.
#include "support/AppFixture.h"
#include "support/ModalScript.h"
#include "support/ProgressWatch.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"

#include "apps/AppsInstall.h"
#include "apps/dict.h"
#include "core/AppServices.h"
#include "core/Globals.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/Statement.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataNavigator.h"
#include "platform/ui/WorkProgress.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QTreeWidget>

#include <memory>

using TestDb::exec;
using TestDb::scalar;

namespace {

const QString Gifts = QStringLiteral("礼品");
const QString Staff = QStringLiteral("员工");
const QString Quoted = QStringLiteral("O'Brien礼品");
const QString Web = QStringLiteral("网页");
const QString Group = QStringLiteral("商品管理");

// The dictionary rows of the title as "field|type|size|caption|IsDefine|flags" lines, sorted.
QStringList dictRows(const QString &title)
{
    const SqlDialect &d = Db::dialect();
    QSqlQuery q = Db::run(
        Db::shared(),
        QStringLiteral("select EField, %1, FieldSize, Cfield, IsDefine, %2, AutoAdd, isUnique, "
                       "CountFlag, %3 from usys_dict where TableName=:t")
            .arg(d.quoteName(QStringLiteral("Type")), d.quoteName(QStringLiteral("IsNull")),
                 d.quoteName(QStringLiteral("Range"))),
        {{QStringLiteral(":t"), title}});
    QStringList rows;
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < 10; ++i)
            cells << (q.value(i).isNull() ? QStringLiteral("null") : q.value(i).toString());
        rows << cells.join(u'|');
    }
    rows.sort(Qt::CaseInsensitive);
    return rows;
}

QStringList fieldsOf(const QString &title)
{
    QStringList fields;
    for (const QString &r : dictRows(title))
        fields << r.section(u'|', 0, 0);
    return fields;
}

int logRows(const QString &type, const QString &app)
{
    return scalar(QStringLiteral("select count(*) from usys_log where %1=? and %2=?")
                      .arg(Db::dialect().quoteName(QStringLiteral("类型")),
                           Db::dialect().quoteName(QStringLiteral("应用名称"))),
                  {type, app})
        .toInt();
}

QTreeWidgetItem *findNode(QTreeWidget *tree, const QString &text)
{
    const QList<QTreeWidgetItem *> found =
        tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

void leave(QWidget *w)
{
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(w, &out);
}

} // namespace

class TestDict : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { m_env = std::make_unique<TestEnv>(); }
    void cleanup()
    {
        AppServices::setAppProperty({});
        m_env.reset();
    }

    void typeNames_data();
    void typeNames();
    void fieldList_data();
    void fieldList();
    void reminderForText_data();
    void reminderForText();
    void importAndRefresh_data() { kinds(); }
    void importAndRefresh();
    void failedImportLeavesNothing();
    void refreshUnderProgress_data();
    void refreshUnderProgress();
    void defaultChecks_data();
    void defaultChecks();
    void treeAndButtons();
    void deleteAllThenSingleAsks();
    void levelThreeOnCommonRows();
    void checksInTheWindow();
    void propertiesFromThePopUp();
    void closingWhileEditing();
    void lookupTableColumns();
    void excel();
    void missingDictionary();
    void entryOpensTheWindow();
    void screenshots();

private:
    void kinds();
    void seed();
    std::unique_ptr<TestEnv> m_env;
};

#define OPEN_DICT(kind)                                                                     \
    do {                                                                                    \
        TIQ_OPEN_FRESH(*m_env, kind);                                                       \
        seed();                                                                             \
        if (QTest::currentTestFailed())                                                     \
            return;                                                                         \
    } while (false)

void TestDict::kinds()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("library") << "sqlite";
    QTest::newRow("server") << "postgres";
}

// Under the group 商品管理 (code 01): 礼品 (a table of each kind the library uses), 员工 (ID,
// USERID, NAME), O'Brien礼品; at the top: 网页 (Flag 1, no table). The codes of 员工 lead back
// to the group: a loop.
void TestDict::seed()
{
    QVERIFY(AppFixture::makeApp(Gifts, QStringLiteral("gifts"),
                                {{"code", "text:20"}, {"name", "text:40"}, {"qty", "integer"},
                                 {"price", "money"}, {"made", "date"}, {"note", "memo"},
                                 {"pic", "blob"}, {"ok", "bool"}}));
    QVERIFY(AppFixture::makeApp(Staff, QStringLiteral("staff"),
                                {{"ID", "integer"}, {"USERID", "text:10"}, {"NAME", "text:20"},
                                 {"dept", "text:10"}}));
    QVERIFY(AppFixture::makeApp(Quoted, QStringLiteral("quoted"), {{"code", "text:10"}}));
    QVERIFY(exec("insert into usys_system (AppTitle, Flag, FirstTable, ExeFileName) "
                 "values (?, '1', '', 'web.htm')",
                 {Web}));
    QVERIFY(exec("insert into usys_system (AppTitle, Flag, FirstTable) values (?, '', '')",
                 {Group}));
    const QList<std::tuple<QString, QString, QString, int>> codes = {
        {Group, "0", "01", 1}, {Gifts, "01", "0101", 2}, {Staff, "01", "01", 3},
        {Quoted, "01", "0103", 4}, {Web, "0", "02", 5}};
    for (const auto &[title, parent, child, order] : codes)
        QVERIFY(exec("update usys_system set Parent=?, child=?, dispid=? where AppTitle=?",
                     {parent, child, order, title}));
    CurUserLevel = 0;
}

void TestDict::typeNames_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("name");
    const QList<std::pair<FieldKind, const char *>> table = {
        {FieldKind::String, "字符"},     {FieldKind::WideString, "字符"},
        {FieldKind::FixedChar, "字符"},  {FieldKind::SmallInt, "整数"},
        {FieldKind::Integer, "整数"},    {FieldKind::Word, "整数"},
        {FieldKind::LargeInt, "整数"},   {FieldKind::Boolean, "逻辑"},
        {FieldKind::Float, "浮点"},      {FieldKind::Currency, "货币"},
        {FieldKind::BCD, "BCD"},         {FieldKind::Date, "日期"},
        {FieldKind::Time, "时间"},       {FieldKind::DateTime, "日期时间"},
        {FieldKind::Bytes, "字节"},      {FieldKind::VarBytes, "变字节"},
        {FieldKind::AutoInc, "自动"},    {FieldKind::Blob, "大对象"},
        {FieldKind::Memo, "文本"},       {FieldKind::Graphic, "图片"},
        {FieldKind::Unknown, ""},        {FieldKind::FmtMemo, ""},
        {FieldKind::TypedBinary, ""}};
    for (const auto &[kind, name] : table)
        QTest::addRow("kind %d", int(kind)) << int(kind) << QString::fromUtf8(name);
}

void TestDict::typeNames()
{
    QFETCH(int, kind);
    QFETCH(QString, name);
    QCOMPARE(FieldTypeName(FieldKind(kind)), name);
}

// A text field is offered the reminder by what it holds; an empty table decides by the field.
void TestDict::reminderForText_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("offered");
    const int dates = int(StoredDates::Dates);
    const int other = int(StoredDates::Other);
    const int none = int(StoredDates::NoValues);
    QTest::newRow("dates") << dates << "csrq" << 30 << true;
    QTest::newRow("one value no date") << other << "出生日期" << 19 << false;
    QTest::newRow("empty, a date's caption") << none << "出生日期" << 30 << true;
    QTest::newRow("empty, a moment's width") << none << "jzrq" << 19 << true;
    QTest::newRow("empty, a name") << none << "姓名" << 20 << false;
    QTest::newRow("empty, a status of ten") << none << "zt" << 10 << false;
}

void TestDict::reminderForText()
{
    QFETCH(int, stored);
    QFETCH(QString, caption);
    QFETCH(int, size);
    QFETCH(bool, offered);
    QCOMPARE(ReminderOfferedForText(StoredDates(stored), caption, size), offered);
}

void TestDict::fieldList_data()
{
    QTest::addColumn<QVariant>("list");
    QTest::addColumn<QStringList>("fields");
    const QStringList all = {"dept", "ID", "NAME", "USERID"};
    QTest::newRow("null") << QVariant() << all;
    QTest::newRow("empty") << QVariant(QString()) << all;
    QTest::newRow("star") << QVariant(QStringLiteral(" * ")) << all;
    QTest::newRow("two names, not ID") << QVariant(QStringLiteral("USERID,NAME"))
                                       << QStringList({"NAME", "USERID"});
    QTest::newRow("lower case") << QVariant(QStringLiteral("userid, name"))
                                << QStringList({"NAME", "USERID"});
}

void TestDict::fieldList()
{
    QFETCH(QVariant, list);
    QFETCH(QStringList, fields);
    OPEN_DICT("sqlite");
    QVERIFY(exec("update usys_system set FirstFieldList=? where AppTitle=?", {list, Staff}));
    QCOMPARE(ImportTableFields(Staff), fields.size());
    QCOMPARE(fieldsOf(Staff), fields);
}

void TestDict::importAndRefresh()
{
    QFETCH(QString, kind);
    OPEN_DICT(kind);
    const bool library = kind == QLatin1String("sqlite");
    QCOMPARE(ImportTableFields(Gifts), 8);
    QStringList rows = dictRows(Gifts);
    QCOMPARE(rows.size(), 8);
    // Flags 0, IsDefine 1, the column as caption, no size for a column without one (the
    // server's text columns have none).
    const QString size20 = library ? QStringLiteral("20") : QStringLiteral("null");
    QVERIFY2(rows.contains("code|字符|" + size20 + "|code|1|0|0|0|0|null"),
             qPrintable(rows.join('\n')));
    QVERIFY2(rows.contains("qty|整数|null|qty|1|0|0|0|0|null"), qPrintable(rows.join('\n')));
    if (library) {
        QCOMPARE(rows, QStringList({"code|字符|20|code|1|0|0|0|0|null",
                                    "made|日期|null|made|1|0|0|0|0|null",
                                    "name|字符|40|name|1|0|0|0|0|null",
                                    "note|文本|null|note|1|0|0|0|0|null",
                                    "ok|逻辑|null|ok|1|0|0|0|0|null",
                                    "pic|大对象|null|pic|1|0|0|0|0|null",
                                    "price|浮点|null|price|1|0|0|0|0|null",
                                    "qty|整数|null|qty|1|0|0|0|0|null"}));
    }
    QCOMPARE(logRows(QStringLiteral("定义"), Gifts + QStringLiteral("[数据字典]")), 1);

    // What the shopkeeper typed since.
    QVERIFY(exec(QStringLiteral("update usys_dict set Cfield='名称', %1=1, %2='a' where "
                                "EField='name'")
                     .arg(Db::dialect().quoteName(QStringLiteral("IsNull")),
                          Db::dialect().quoteName(QStringLiteral("Range")))));
    // The table changed: note dropped, extra added, name widened.
    QVERIFY(exec("drop table gifts"));
    QVERIFY(exec(QStringLiteral("create table gifts (code %1, name %2, qty integer, price %3, "
                                "made date, pic %4, ok boolean, extra integer)")
                     .arg(Db::dialect().textType(20), Db::dialect().textType(60),
                          Db::dialect().moneyType(), Db::dialect().blobType())));
    RefreshDictionary(Gifts);
    rows = dictRows(Gifts);
    QVERIFY(!fieldsOf(Gifts).contains("note"));
    QVERIFY2(rows.contains(QStringLiteral("name|字符|%1|名称|1|1|0|0|0|a")
                               .arg(library ? QStringLiteral("60") : QStringLiteral("null"))),
             qPrintable(rows.join('\n')));
    QVERIFY2(rows.contains("extra|整数|4|extra|1|0|0|0|0|null"), qPrintable(rows.join('\n')));
    QCOMPARE(rows.size(), 8);
    QCOMPARE(logRows(QStringLiteral("定义"), Gifts + QStringLiteral("[数据字典]")), 1);

    // What was stored is what a fresh connection reads.
    const Db::Target target = Db::shared().target();
    Db::shared().close();
    QVERIFY(Db::shared().open(target));
    QCOMPARE(dictRows(Gifts), rows);
}

void TestDict::refreshUnderProgress_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("cancel");
    QTest::newRow("library") << "sqlite" << false;
    QTest::newRow("library, 取消") << "sqlite" << true;
    QTest::newRow("server") << "postgres" << false;
    QTest::newRow("server, 取消") << "postgres" << true;
}

// 刷新 on a wide table shows its progress over the old rows and the table's columns; 取消
// leaves every row as it was (the column gone is still listed, none of the new ones is).
void TestDict::refreshUnderProgress()
{
    QFETCH(QString, kind);
    QFETCH(bool, cancel);
    OPEN_DICT(kind);
    QCOMPARE(ImportTableFields(Gifts), 8);
    QVERIFY(exec("update usys_dict set Cfield='名称' where EField='name'"));
    QStringList wide;
    for (int i = 1; i <= 150; ++i)
        wide << QStringLiteral("c%1 integer").arg(i);
    QVERIFY(exec("drop table gifts"));
    QVERIFY(exec(QStringLiteral("create table gifts (code %1, name %2, %3)")
                     .arg(Db::dialect().textType(20), Db::dialect().textType(60),
                          wide.join(QStringLiteral(", ")))));
    const QStringList before = dictRows(Gifts);
    const int showAfter = WorkProgress::showAfter();
    WorkProgress::setShowAfter(0);
    const auto restore = qScopeGuard([showAfter] { WorkProgress::setShowAfter(showAfter); });

    TfrmDict w;
    w.show();
    w.TreeView1Click(findNode(w.TreeView1, Gifts));
    QVERIFY(w.btnRefresh->isEnabled());
    {
        ProgressWatch watch(cancel);
        w.btnRefresh->click();
        QVERIFY(watch.shown());
        QCOMPARE(watch.maximum(), 8 + 152);
        QCOMPARE(watch.label(), QStringLiteral("正在刷新数据字典"));
    }
    QVERIFY(!ProgressWatch::anyLeft());
    QVERIFY2(m_env->msgs().messages().isEmpty(), qPrintable(m_env->msgs().texts().join('\n')));
    QVERIFY(!Db::shared().inTransaction());
    const QStringList fields = fieldsOf(Gifts);
    if (cancel) {
        QCOMPARE(dictRows(Gifts), before);
        QVERIFY(fields.contains("note"));
        QVERIFY(!fields.contains("c1"));
    } else {
        QCOMPARE(fields.size(), 152);
        QVERIFY(fields.contains("c150") && !fields.contains("note"));
        QVERIFY(dictRows(Gifts).join('\n').contains(QStringLiteral("|名称|")));
    }
    QCOMPARE(w.Query1->recordCount(), fields.size());
}

void TestDict::failedImportLeavesNothing()
{
    OPEN_DICT("sqlite");
    // The third row is refused.
    QVERIFY(exec("create trigger refuse_qty before insert on usys_dict when new.EField='qty' "
                 "begin select raise(abort, '注入的故障'); end"));
    TfrmDict w;
    w.show();
    w.TreeView1Click(findNode(w.TreeView1, Gifts));
    QVERIFY(w.btnNew->isEnabled());
    m_env->msgs().expect(QStringLiteral("注入的故障"));
    w.btnNew->click();
    QVERIFY(m_env->msgs().pending().isEmpty());
    QCOMPARE(scalar("select count(*) from usys_dict").toInt(), 0);
    QCOMPARE(logRows(QStringLiteral("定义"), Gifts + QStringLiteral("[数据字典]")), 0);

    QVERIFY(exec("drop trigger refuse_qty"));
    w.btnNew->click();
    QCOMPARE(w.Query1->recordCount(), 8);
    QVERIFY(!w.btnNew->isEnabled());
}

void TestDict::defaultChecks_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");
    const QString badDate = QStringLiteral("日期格式无效,不能作为默认值!要定义该字段为当前日期+时间，"
                                           "输入DATETIME");
    const QString badValue = QStringLiteral("输入值无效，不能作为默认值!");
    QTest::newRow("no such day") << "日期" << "2024-02-30" << badDate;
    QTest::newRow("a day") << "日期" << "2024-02-29" << "";
    QTest::newRow("day and time") << "日期时间" << "2024-02-29 10:30" << "";
    QTest::newRow("keyword lower case") << "日期" << "date" << "";
    QTest::newRow("DATETIME") << "日期时间" << "DATETIME" << "";
    QTest::newRow("text for a date") << "日期" << "tomorrow" << badDate;
    QTest::newRow("hour 25") << "时间" << "25:00" << "时间格式无效,不能作为默认值!";
    QTest::newRow("a time") << "时间" << "08:15:30" << "";
    QTest::newRow("letters for money") << "货币" << "abc" << "货币值无效,不能作为默认值!";
    QTest::newRow("money") << "货币" << "12.5" << "";
    QTest::newRow("two points") << "货币" << "1.2.3" << "货币值无效,不能作为默认值!";
    QTest::newRow("fraction for an integer") << "整数" << "1.5" << badValue;
    QTest::newRow("minus five, operator rule") << "整数" << "-5" << "";
    QTest::newRow("expression") << "自动" << "date+7" << "";
    QTest::newRow("float") << "浮点" << "1.5" << "";
    QTest::newRow("letters for a float") << "浮点" << "x1" << badValue;
    QTest::newRow("text field") << "字符" << "anything" << "";
    QTest::newRow("empty") << "整数" << "" << "";
}

void TestDict::defaultChecks()
{
    QFETCH(QString, type);
    QFETCH(QString, value);
    QFETCH(QString, message);
    QCOMPARE(DefaultValueError(type, value), message);
}

void TestDict::treeAndButtons()
{
    OPEN_DICT("sqlite");
    QVERIFY(AppFixture::addDict(Gifts, "code"));
    TfrmDict w;
    w.show();
    QVERIFY(w.WaitPanel->isHidden());
    QTreeWidget *tree = w.TreeView1;
    QCOMPARE(tree->topLevelItemCount(), 3);
    QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("数据字典"));
    QCOMPARE(tree->topLevelItem(1)->text(0), QStringLiteral("全部属性"));
    QCOMPARE(tree->topLevelItem(2)->text(0), QStringLiteral("公有属性"));
    // The looping codes build once: each row one node.
    for (const QString &t : {Group, Gifts, Staff, Quoted, Web})
        QCOMPARE(tree->findItems(t, Qt::MatchExactly | Qt::MatchRecursive).size(), 1);
    QCOMPARE(findNode(tree, Gifts)->parent(), findNode(tree, Group));
    QCOMPARE(findNode(tree, Web)->parent(), tree->topLevelItem(0));

    // An application with rows: no 新建; its rows only.
    w.TreeView1Click(findNode(tree, Gifts));
    QCOMPARE(w.HeaderLabel->text(), QLatin1Char(' ') + Gifts);
    QVERIFY(!w.btnNew->isEnabled());
    QVERIFY(w.btnRefresh->isEnabled());
    QVERIFY(w.btnProperty->isEnabled());
    QCOMPARE(w.Query1->recordCount(), 1);
    // A title with an apostrophe: its rows, and 新建 by the count.
    w.TreeView1Click(findNode(tree, Quoted));
    QVERIFY(w.btnNew->isEnabled());
    QCOMPARE(w.Query1->recordCount(), 0);
    w.btnNew->click();
    QCOMPARE(w.Query1->recordCount(), 1);
    QCOMPARE(w.Query1->fieldByName("TableName")->asString(), Quoted);
    QVERIFY(!w.btnNew->isEnabled());
    // The entry without a table and the group: never 新建.
    w.TreeView1Click(findNode(tree, Web));
    QVERIFY(!w.btnNew->isEnabled());
    QVERIFY(w.btnProperty->isEnabled());
    w.TreeView1Click(findNode(tree, Group));
    QVERIFY(!w.btnNew->isEnabled());
    QVERIFY(!w.btnRefresh->isEnabled());
    QVERIFY(!w.btnProperty->isEnabled());
    w.TreeView1Click(tree->topLevelItem(1));
    QCOMPARE(w.Query1->recordCount(), 2);

    // Back from 属性 or 列表维护: the tree is not built again.
    w.hide();
    w.show();
    QCOMPARE(tree->findItems(Gifts, Qt::MatchExactly | Qt::MatchRecursive).size(), 1);
    QCOMPARE(logRows(QStringLiteral("进入"), QStringLiteral("数据字典")), 1);
}

void TestDict::deleteAllThenSingleAsks()
{
    OPEN_DICT("sqlite");
    QVERIFY(AppFixture::addDict(Gifts, "code"));
    QVERIFY(AppFixture::addDict(Staff, "NAME"));
    QVERIFY(AppFixture::addDict(QString(), "memo"));
    TfrmDict w;
    w.show();
    w.TreeView1Click(w.TreeView1->topLevelItem(1));
    QCOMPARE(w.Query1->recordCount(), 3);
    m_env->msgs().expect(QStringLiteral("是否确定要删除[全部属性]的数据集合?"), Msg::Yes);
    w.btnDelete->click();
    QCOMPARE(scalar("select count(*) from usys_dict").toInt(), 0);
    QCOMPARE(w.Query1->recordCount(), 0);
    QCOMPARE(logRows(QStringLiteral("删除"), QStringLiteral("全部属性[数据字典]")), 1);
    QVERIFY(!w.DeletingAll);

    // A later single delete asks; No keeps the row.
    QVERIFY(AppFixture::addDict(Gifts, "code"));
    w.Query1->requery();
    m_env->msgs().expect(QStringLiteral("确定要删除这条数据吗?"), Msg::No);
    w.DBNavigator1->click(DataNavigator::Delete);
    QVERIFY(m_env->msgs().pending().isEmpty());
    QCOMPARE(scalar("select count(*) from usys_dict").toInt(), 1);
}

void TestDict::levelThreeOnCommonRows()
{
    OPEN_DICT("sqlite");
    QVERIFY(AppFixture::addDict(QString(), "memo"));
    QVERIFY(exec("insert into usys_dict (TableName, EField) values (null, 'other')"));
    QVERIFY(AppFixture::addDict(Gifts, "code"));
    CurUserLevel = 3;
    TfrmDict w;
    w.show();
    QVERIFY(!w.btnEdit->isEnabled());
    QVERIFY(!w.btnDelete->isEnabled());
    w.TreeView1Click(w.TreeView1->topLevelItem(2));
    QCOMPARE(w.HeaderLabel->text(), QStringLiteral(" 公有属性[系统级用户才能定义]"));
    QVERIFY(!w.btnEdit->isEnabled());
    QVERIFY(!w.btnDelete->isEnabled());
    QVERIFY(!w.btnRefresh->isEnabled());
    // Both forms of a blank title are common rows; the navigator stays usable.
    QCOMPARE(w.Query1->recordCount(), 2);
    QVERIFY(w.DBNavigator1->action(DataNavigator::Insert)->isEnabled());
    // A new common row stores the empty title.
    w.DBNavigator1->click(DataNavigator::Insert);
    QVERIFY(!w.edEField->isReadOnly());
    QCOMPARE(w.RadioButtons->checkedId(), 1);
    QVERIFY(w.RangeMemo->isVisibleTo(&w));
    QVERIFY(!w.LookupGroup->isVisibleTo(&w));
    QTest::keyClicks(w.edEField, "memo2");
    w.DBNavigator1->click(DataNavigator::Post);
    QCOMPARE(scalar("select count(*) from usys_dict where TableName='' and EField='memo2'")
                 .toInt(),
             1);
    // An application's rows are open to him.
    w.TreeView1Click(findNode(w.TreeView1, Gifts));
    QCOMPARE(w.HeaderLabel->text(), QLatin1Char(' ') + Gifts);
    QVERIFY(w.btnDelete->isEnabled());
    QVERIFY(w.edEField->isReadOnly());
}

void TestDict::checksInTheWindow()
{
    OPEN_DICT("sqlite");
    QVERIFY(AppFixture::addDict(Gifts, "made", {{"Type", QStringLiteral("日期")}}));
    TfrmDict w;
    w.show();
    w.TreeView1Click(findNode(w.TreeView1, Gifts));
    w.DBEdit1->setText(QStringLiteral("2024-02-30"));
    // Leaving the multi-level title checks the default.
    m_env->msgs().expect(QStringLiteral("日期格式无效"));
    leave(w.edTitleCaption);
    QVERIFY(m_env->msgs().pending().isEmpty());
    QCOMPARE(w.DBEdit1->text(), QStringLiteral("2024-02-30"));
    QCOMPARE(w.DBEdit1->selectedText(), QStringLiteral("2024-02-30"));
    // The reminder group is for dates; the sums are not.
    QVERIFY(w.EventGroup->isEnabled());
    QVERIFY(!w.chkSum->isEnabled());

    w.edMinValue->setText("5");
    w.DBEdit6->setText("3");
    w.DBEdit1->setText(QStringLiteral("2024-02-29"));
    m_env->msgs().expect(QStringLiteral("输入范围错误!"));
    leave(w.DBEdit6);
    QVERIFY(m_env->msgs().pending().isEmpty());
    w.DBEdit6->setText("7");
    leave(w.DBEdit6);
    QCOMPARE(m_env->msgs().messages().size(), 2);
}

void TestDict::propertiesFromThePopUp()
{
    OPEN_DICT("sqlite");
    // A Flag 0 row of the same title must not be the one read.
    QVERIFY(exec("insert into usys_system (AppTitle, Flag, FirstTable, ExeFileName, Parent, "
                 "child, dispid) values (?, '0', '', 'other.htm', 'x', 'y', 9)",
                 {Web}));
    QString shownTitle;
    int shownId = 0;
    bool rights = false;
    AppServices::setAppProperty([&](const QString &t, int id, bool r) {
        shownTitle = t;
        shownId = id;
        rights = r;
    });
    TfrmDict w;
    w.show();
    // The pop-up of the node right-clicked, while another node is selected.
    w.TreeView1Click(findNode(w.TreeView1, Gifts));
    w.mnuPropertyClick(findNode(w.TreeView1, Web));
    QCOMPARE(shownTitle, Web);
    QCOMPARE(shownId, scalar("select id from usys_system where AppTitle=? and Flag='1'", {Web})
                          .toInt());
    QVERIFY(rights);
    QCOMPARE(CurAppTitle, Web);
    QCOMPARE(CurAppExeFileName, QStringLiteral("web.htm"));
    // Groups have no properties.
    shownTitle.clear();
    w.mnuPropertyClick(findNode(w.TreeView1, Group));
    QVERIFY(shownTitle.isEmpty());
}

void TestDict::closingWhileEditing()
{
    OPEN_DICT("sqlite");
    QVERIFY(AppFixture::addDict(Gifts, "code", {{"Cfield", QStringLiteral("编码")}}));
    QVERIFY(exec("create trigger refuse_edit before update on usys_dict begin "
                 "select raise(abort, '注入的故障'); end"));
    TfrmDict w;
    w.show();
    w.TreeView1Click(findNode(w.TreeView1, Gifts));
    QTest::keyClicks(w.edCfield, "X");
    QCOMPARE(w.Query1->state(), DataSetState::Edit);
    m_env->msgs().expect(QStringLiteral("正在编辑数据字典，要保存退出吗?"), Msg::Cancel);
    w.SpeedButton1->click();
    QVERIFY(w.isVisible());
    QCOMPARE(w.Query1->state(), DataSetState::Edit);

    m_env->msgs().setStrict(false);
    m_env->msgs().expect(QStringLiteral("正在编辑数据字典，要保存退出吗?"), Msg::Yes);
    w.SpeedButton1->click();
    QVERIFY(w.isVisible());
    QCOMPARE(w.Query1->state(), DataSetState::Edit);
    QCOMPARE(w.edCfield->text(), QStringLiteral("X编码"));
    QVERIFY(m_env->msgs().texts().join('\n').contains(QStringLiteral("注入的故障")));

    m_env->msgs().expect(QStringLiteral("正在编辑数据字典，要保存退出吗?"), Msg::No);
    w.SpeedButton1->click();
    QVERIFY(!w.isVisible());
    QCOMPARE(scalar("select Cfield from usys_dict").toString(), QStringLiteral("编码"));
}

void TestDict::lookupTableColumns()
{
    OPEN_DICT("sqlite");
    QVERIFY(AppFixture::addDict(Gifts, "code", {{"IsDefine", 0}}));
    TfrmDict w;
    w.show();
    w.TreeView1Click(findNode(w.TreeView1, Gifts));
    QVERIFY(w.LookupGroup->isVisibleTo(&w));
    QVERIFY(!w.RangeGroup->isVisibleTo(&w));
    // The user tables are offered, the system tables are not.
    QVERIFY(w.DBComboBox3->findText("gifts") >= 0);
    QCOMPARE(w.DBComboBox3->findText("usys_dict", Qt::MatchFixedString), -1);
    w.DBComboBox3Change(QStringLiteral("gifts"));
    QStringList offered;
    for (int i = 0; i < w.cbFromField->count(); ++i)
        offered << w.cbFromField->itemText(i);
    // Not the memo nor the picture.
    QCOMPARE(offered, QStringList({"code", "name", "qty", "price", "made", "ok"}));
    QCOMPARE(w.cbChildField->count(), offered.size());
    w.DBComboBox3Change(QStringLiteral("no_such_table"));
    QCOMPARE(w.cbFromField->count(), offered.size());
}

void TestDict::excel()
{
    OPEN_DICT("sqlite");
    QVERIFY(AppFixture::addDict(Gifts, "code"));
    TfrmDict w;
    w.show();
    const QString base = m_env->path(QStringLiteral("d"));
    w.setExportChooser([&](QWidget *, const QString &) { return base; });
    m_env->msgs().expect(base + QStringLiteral(".xlsx文件已生成!"));
    w.btnExcel->click();
    QVERIFY(m_env->msgs().pending().isEmpty());
    QCOMPARE(m_env->msgs().messages().last().caption, QStringLiteral("系统提示！"));
    QVERIFY(QFileInfo(base + QStringLiteral(".xlsx")).size() > 0);
}

void TestDict::missingDictionary()
{
    OPEN_DICT("sqlite");
    QVERIFY(exec("drop table usys_dict"));
    {
        m_env->msgs().expect(QStringLiteral("数据字典文件不存在,重建吗"), Msg::No);
        TfrmDict w;
        QVERIFY(!w.Query1->active());
        w.show();
        w.TreeView1Click(findNode(w.TreeView1, Gifts));
        QVERIFY(!w.btnNew->isEnabled());
    }
    {
        m_env->msgs().expect(QStringLiteral("数据字典文件不存在,重建吗"), Msg::Yes);
        TfrmDict w;
        QVERIFY(w.Query1->active());
    }
    // A dictionary without the newer columns is upgraded.
    QVERIFY(exec("alter table usys_dict drop column choosewindow"));
    m_env->msgs().expect(QStringLiteral("系统已经成功！"));
    TfrmDict w;
    QVERIFY(m_env->msgs().pending().isEmpty());
    QVERIFY(Db::sharedDb().record("usys_dict").contains("choosewindow"));
}

void TestDict::entryOpensTheWindow()
{
    OPEN_DICT("sqlite");
    InstallApps();
    ModalScript script;
    bool seen = false;
    script.on<TfrmDict>("print the rows, then close", [&](TfrmDict *w) {
        seen = findNode(w->TreeView1, Gifts) != nullptr;
        w->mnuPrint->trigger();
        w->SpeedButton1->click();
    });
    script.on<QPrintPreviewDialog>("leave the preview",
                                   [](QPrintPreviewDialog *d) { d->reject(); });
    ShowDictionary();
    QVERIFY2(script.failures().isEmpty(), qPrintable(script.failures().join('\n')));
    QVERIFY(seen);
}

void TestDict::screenshots()
{
    OPEN_DICT("sqlite");
    QVERIFY(ImportTableFields(Gifts));
    QVERIFY(exec("update usys_dict set IsDefine=0, FromTable='gifts', FromFieldName='name' "
                 "where EField='code'"));
    QVERIFY(exec(QStringLiteral("update usys_dict set IsDefine=1, %1='红\n蓝' where EField='name'")
                     .arg(Db::dialect().quoteName(QStringLiteral("Range")))));
    QVERIFY(exec("update usys_dict set IsDefine=2, Minvalue=1, Maxvalue=99 where EField='qty'"));
    TfrmDict w;
    w.show();
    w.TreeView1Click(findNode(w.TreeView1, Gifts));
    for (const char *field : {"code", "name", "qty"}) {
        QVERIFY(w.Query1->Locate("EField", QString::fromLatin1(field)));
        QApplication::processEvents();
        QVERIFY(w.grab().save(screenshotPath(QStringLiteral("dict_%1.png").arg(field))));
    }
    QVERIFY(w.LookupGroup->isHidden());
    QVERIFY(w.RangeGroup->isVisible());

    CurUserLevel = 3;
    TfrmDict limited;
    limited.show();
    limited.TreeView1Click(limited.TreeView1->topLevelItem(1));
    QApplication::processEvents();
    QVERIFY(limited.grab().save(screenshotPath(QStringLiteral("dict_level3.png"))));
    QVERIFY(!limited.btnDelete->isEnabled());
}

QTEST_MAIN(TestDict)
#include "tst_dict.moc"
