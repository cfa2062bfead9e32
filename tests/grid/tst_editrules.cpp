#include "core/Globals.h"
#include "core/GridState.h"
#include "core/ModuleState.h"
#include "core/ProgramSettings.h"
#include "core/SystemTables.h"
#include "grid/EditRules.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/text/Clock.h"
#include "platform/text/Currency.h"
#include "platform/db/DbError.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"

#include <QTest>

#include <memory>
#include <tuple>

using TestDb::exec;
using TestDb::scalar;

namespace {

// 2026-03-08 is a Sunday.
const QDateTime Sunday(QDate(2026, 3, 8), QTime(9, 30, 15));

QString kindOfRow()
{
    const char *tag = QTest::currentDataTag();
    return tag && QByteArray(tag).startsWith("server") ? QStringLiteral("postgres")
                                                       : QStringLiteral("sqlite");
}

} // namespace

// The dictionary's rules on a record set, without a window.
class TestEditRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void autoNumbersByCategory();
    void autoNumbersAcrossDepartments();
    void autoNumbersCountOn_data();
    void autoNumbersCountOn();
    void defaults();
    void treeAndFilterValues();
    void sequenceNumbers_data();
    void sequenceNumbers();
    void sequenceNumberTakenDuringTheSave_data();
    void sequenceNumberTakenDuringTheSave();
    void automaticNumberClaimedInItsCategory_data() { notNullColumnNamed_data(); }
    void automaticNumberClaimedInItsCategory();
    void notNullColumnNamed_data();
    void notNullColumnNamed();
    void required_data();
    void required();
    void unique();
    void hint_data();
    void hint();
    void parameterSqlSharesTheSave_data();
    void parameterSqlSharesTheSave();
    void payrollTax_data();
    void payrollTax();
    void moduleFields_data();
    void moduleFields();
    void rightsAndSwitches_data() { notNullColumnNamed_data(); }
    void rightsAndSwitches();
    void serialDefaultsOncePerBatch();

private:
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<DataSet> m_ds;
    RecordRules m_rules;
    MsgRecorder &msgs() { return m_env->msgs(); }
    // False when the kind of database is not available here (the test is skipped).
    bool makeTable(const QString &kind = QStringLiteral("sqlite"));
    DataSet &open(const QString &filter = QString());
    QString value(const char *field) { return m_ds->fieldByName(QString::fromUtf8(field))->asString(); }
    void set(const char *field, const QString &v)
    {
        m_ds->fieldByName(QString::fromUtf8(field))->setAsString(v);
    }
};

void TestEditRules::init()
{
    m_env = std::make_unique<TestEnv>();
    Clock::set(Sunday);
    m_rules = RecordRules();
    m_rules.context.table = QStringLiteral("recs");
    m_rules.context.app.title = QStringLiteral("登记");
}

void TestEditRules::cleanup()
{
    if (m_ds && m_ds->active() && m_ds->isEditing())
        m_ds->cancel();
    m_ds.reset();
    m_env.reset();
}

bool TestEditRules::makeTable(const QString &kind)
{
    const QString open = TestDb::openFresh(*m_env, kind);
    if (open.startsWith(QLatin1String("SKIP:"))) {
        QTest::qSkip(qPrintable(open.mid(5)), __FILE__, __LINE__);
        return false;
    }
    if (!open.isEmpty()) {
        QTest::qFail(qPrintable(open), __FILE__, __LINE__);
        return false;
    }
    const SqlDialect &d = Db::dialect();
    const bool made = exec(QStringLiteral("create table recs (id ") + d.identityColumn()
                 + QStringLiteral(", 类别 ") + d.textType(10) + QStringLiteral(", bh ")
                 + d.textType(20) + QStringLiteral(", xm ") + d.textType(20)
                 + QStringLiteral(", rq ") + d.textType(20) + QStringLiteral(", week ")
                 + d.textType(10) + QStringLiteral(", 状态 ") + d.textType(10)
                 + QStringLiteral(", note ") + d.textType(20) + QStringLiteral(", sz integer)"))
                      && exec(QStringLiteral("create table other (k ") + d.textType(20)
                              + QStringLiteral(", n integer)"));
    return made && exec(QStringLiteral("insert into other (k, n) values ('甲', 0)"));
}

DataSet &TestEditRules::open(const QString &filter)
{
    m_ds = std::make_unique<DataSet>(Db::shared());
    m_ds->setTableName(QStringLiteral("recs"));
    if (!filter.isEmpty()) {
        m_ds->setFilter(filter);
        m_ds->setFiltered(true);
    }
    m_ds->open();
    m_rules.attach(*m_ds);
    return *m_ds;
}

// Numbers count within the category of the record that was current when the add began.
void TestEditRules::autoNumbersByCategory()
{
    makeTable();
    QVERIFY(exec(QStringLiteral("insert into recs (类别, bh) values ('A', 'BH0007'), ('B', '9')")));
    m_rules.lists.autoAdd = {QStringLiteral("bh")};
    DataSet &ds = open();
    ClassFieldName.clear();
    QVERIFY(ds.Locate(QStringLiteral("类别"), QStringLiteral("A")));
    QVERIFY(ds.append());
    QCOMPARE(value("bh"), QStringLiteral("BH0008"));
    QCOMPARE(value("类别"), QStringLiteral("A"));
    QVERIFY(ds.post());
    QVERIFY(ds.Locate(QStringLiteral("类别"), QStringLiteral("B")));
    QVERIFY(ds.append());
    QCOMPARE(value("bh"), QStringLiteral("10"));
    QVERIFY(ds.cancel());

    // A category without numbers starts at "1".
    QVERIFY(exec(QStringLiteral("insert into recs (类别) values ('C')")));
    ds.requery();
    QVERIFY(ds.Locate(QStringLiteral("类别"), QStringLiteral("C")));
    QVERIFY(ds.append());
    QCOMPARE(value("bh"), QStringLiteral("1"));
    QCOMPARE(value("类别"), QStringLiteral("C"));
}

// A unique automatic number in an application with a department column: the admin (no
// department) and a manager of another department both get the table's next number, not
// one their department has not used yet but another has.
void TestEditRules::autoNumbersAcrossDepartments()
{
    makeTable();
    QVERIFY(exec(QStringLiteral("insert into recs (状态, bh) values ('销售部', '1')")));
    m_rules.lists.autoAdd = {QStringLiteral("bh")};
    m_rules.lists.unique = {QStringLiteral("bh")};
    ClassFieldName.clear();
    CurAppDeptField = QStringLiteral("状态");
    DataSet &ds = open();
    for (const auto &[level, group, next] :
         {std::tuple{0, QString(), QStringLiteral("2")},
          std::tuple{1, QStringLiteral("采购部"), QStringLiteral("3")}}) {
        CurUserLevel = level;
        CurUserGroup = group;
        QVERIFY(ds.append());
        QCOMPARE(value("bh"), next);
        set("状态", group);
        QVERIFY(ds.post());
    }
    QVERIFY(msgs().messages().isEmpty());
    QCOMPARE(scalar(QStringLiteral("select count(*) from recs")).toInt(), 3);
}

void TestEditRules::autoNumbersCountOn_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("largest");
    QTest::addColumn<QStringList>("given");
    const QList<std::tuple<const char *, const char *, const char *, QStringList>> cases = {
        {"number from 8", "sz", "8", {"9", "10", "11", "12"}},
        {"number from 98", "sz", "98", {"99", "100", "101", "102"}},
        {"text from 8", "bh", "8", {"9", "10", "11", "12"}},
        {"text from 98", "bh", "98", {"99", "100", "101", "102"}},
        {"padded text", "bh", "0098", {"0099", "0100", "0101"}},
        {"text with a prefix", "bh", "BH0008", {"BH0009", "BH0010", "BH0011"}},
        {"prefix over its width", "bh", "BH9998", {"BH9999", "BH10000", "BH10001"}},
    };
    for (const char *kind : {"sqlite", "server"}) {
        for (const auto &[tag, field, largest, given] : cases)
            QTest::newRow(qPrintable(QString::fromLatin1(kind) + u' ' + QLatin1String(tag)))
                << QString::fromLatin1(field)
                << QString::fromLatin1(largest) << given;
    }
}

// An automatic number is the largest of its category plus one, in number and text fields
// alike: past 9 and past 99, shown when the record is added and stored as shown, never empty
// and never refused. A larger number of another category counts for nothing.
void TestEditRules::autoNumbersCountOn()
{
    QFETCH(QString, field);
    QFETCH(QString, largest);
    QFETCH(QStringList, given);
    if (!makeTable(kindOfRow()))
        return;
    const QString insert = QStringLiteral("insert into recs (类别, %1) values (?, ?)").arg(field);
    QVERIFY(exec(insert, {QStringLiteral("A"), QStringLiteral("1")}));
    QVERIFY(exec(insert, {QStringLiteral("A"), largest}));
    QVERIFY(exec(insert, {QStringLiteral("B"), QStringLiteral("5000")}));
    m_rules.lists.autoAdd = {field};
    ClassFieldName.clear();
    DataSet &ds = open();
    const QByteArray name = field.toUtf8();
    for (const QString &next : std::as_const(given)) {
        QVERIFY(ds.Locate(QStringLiteral("类别"), QStringLiteral("A")));
        QVERIFY(ds.append());
        QCOMPARE(value(name.constData()), next);
        QVERIFY2(ds.post(), qPrintable(msgs().texts().join(u'\n')));
        QCOMPARE(scalar(QStringLiteral("select count(*) from recs where 类别 = 'A' and "
                                       "cast(%1 as text) = ?")
                            .arg(field),
                        {next})
                     .toInt(),
                 1);
    }
    QCOMPARE(scalar(QStringLiteral("select count(*) from recs where %1 is null").arg(field))
                 .toInt(),
             0);
    QVERIFY(msgs().messages().isEmpty());
}

// The default macros, the date code of a numbered date field, and the fill at edit time.
void TestEditRules::defaults()
{
    makeTable();
    CurUserName = QStringLiteral("张三");
    m_rules.lists.autoAdd = {QStringLiteral("rq")};
    m_rules.lists.defaults = {QStringLiteral("rq"), QStringLiteral("DATE"),
                              QStringLiteral("week"), QStringLiteral("Week"),
                              QStringLiteral("xm"), QStringLiteral("张三"),
                              QStringLiteral("note"), QStringLiteral("time")};
    DataSet &ds = open();
    QVERIFY(ds.append());
    QCOMPARE(value("rq"), QStringLiteral("20260308001"));
    QCOMPARE(value("week"), QStringLiteral("星期日"));
    QCOMPARE(value("xm"), QStringLiteral("张三"));
    QCOMPARE(value("note"), QStringLiteral("09:30:15"));
    QVERIFY(ds.post());

    // Empty fields get their defaults when an edit begins; DATE is then today's date.
    QVERIFY(exec(QStringLiteral("update recs set rq = null, week = 'x'")));
    ds.requery();
    QVERIFY(ds.edit());
    QCOMPARE(value("rq"), QStringLiteral("2026-03-08"));
    QCOMPARE(value("week"), QStringLiteral("x"));
}

// A single class-tree node and an active filter preset the new record.
// Both go over the fields' dictionary defaults: the record belongs where it was added.
void TestEditRules::treeAndFilterValues()
{
    makeTable();
    m_rules.lists.defaults = {QStringLiteral("类别"), QStringLiteral("Z"), QStringLiteral("状态"),
                              QStringLiteral("z")};
    m_rules.context.treeFilter = [] { return QStringLiteral("[类别]='A'"); };
    DataSet &ds = open(QStringLiteral("[状态]='x'"));
    QVERIFY(ds.append());
    QCOMPARE(value("类别"), QStringLiteral("A"));
    QCOMPARE(value("状态"), QStringLiteral("x"));
    QVERIFY(ds.cancel());

    // The server's dialect quotes the tree's field the other way; the window's own filter
    // joined to the tree's in brackets presets the field all the same.
    m_rules.context.treeFilter = [] { return QStringLiteral("\"类别\"='B'"); };
    ds.setFilter(QStringLiteral("(id>0 or id<0) and ([状态]='y')"));
    QVERIFY(ds.append());
    QCOMPARE(value("类别"), QStringLiteral("B"));
    QCOMPARE(value("状态"), QStringLiteral("y"));
    QVERIFY(ds.cancel());

    // Several nodes say nothing about one value: the default stands.
    m_rules.context.treeFilter = [] { return QStringLiteral("([类别]='A' or [类别]='B')"); };
    ds.setFilter(QString());
    QVERIFY(ds.append());
    QCOMPARE(value("类别"), QStringLiteral("Z"));
}

void TestEditRules::sequenceNumbers_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QString>("next");
    for (const char *kind : {"sqlite", "postgres"}) {
        const QString tag = QString::fromLatin1(kind) + QLatin1Char(' ');
        QTest::newRow(qPrintable(tag + "empty")) << kind << QStringList() << "1";
        QTest::newRow(qPrintable(tag + "longer is larger"))
            << kind << QStringList{"9", "10", "8"} << "11";
        QTest::newRow(qPrintable(tag + "padded")) << kind << QStringList{"0009", "0002"} << "0010";
        QTest::newRow(qPrintable(tag + "lone nine")) << kind << QStringList{"9"} << "10";
        QTest::newRow(qPrintable(tag + "code")) << kind << QStringList{"G009", "G010"} << "G011";
    }
}

// A "序号" default numbers a new record on; a number another till stored meanwhile is not
// used twice, and a number the user typed himself stays.
void TestEditRules::sequenceNumbers()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, stored);
    QFETCH(QString, next);
    if (!makeTable(kind))
        return;
    CreateSystemTables();
    CurAppTitle = QStringLiteral("登记");
    QVERIFY(exec(QStringLiteral("insert into usys_dict (TableName, EField, ")
                 + Db::dialect().quoteName(QStringLiteral("DefaultValue"))
                 + QStringLiteral(") values ('登记', 'bh', '序号')")));
    for (const QString &bh : stored)
        QVERIFY(exec(QStringLiteral("insert into recs (bh) values (?)"), {bh}));
    DataSet &ds = open();
    QVERIFY(ds.append());
    QCOMPARE(value("bh"), next);

    // Another till, on its own connection, takes the same number first.
    Db::Connection &other = Db::second();
    QString error;
    QVERIFY2(other.open(Db::shared().target(), &error), qPrintable(error));
    RecordRules theirs;
    theirs.context = m_rules.context;
    theirs.context.host = EditRules::Host::DataForm;
    DataSet card(other);
    card.setTableName(QStringLiteral("recs"));
    card.open();
    theirs.attach(card);
    QVERIFY(card.append());
    QCOMPARE(card.fieldByName(QStringLiteral("bh"))->asString(), next);
    QVERIFY(card.post());
    QVERIFY(ds.post());
    QCOMPARE(scalar(QStringLiteral("select count(*) from recs where bh = ?"), {next}).toInt(), 1);
    QCOMPARE(scalar(QStringLiteral("select count(distinct bh) from recs")).toInt(),
             int(stored.size()) + 2);

    // Typed by the user: kept, even where another record holds it.
    QVERIFY(card.append());
    card.fieldByName(QStringLiteral("bh"))->setAsString(next);
    QVERIFY(card.post());
    QCOMPARE(scalar(QStringLiteral("select count(*) from recs where bh = ?"), {next}).toInt(), 2);
    other.close();
}

void TestEditRules::sequenceNumberTakenDuringTheSave_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("automatic");   // flagged 自动增加, else the default "序号"
    QTest::newRow("sqlite 序号") << QStringLiteral("sqlite") << false;
    QTest::newRow("postgres 序号") << QStringLiteral("postgres") << false;
    QTest::newRow("sqlite 自动增加") << QStringLiteral("sqlite") << true;
    QTest::newRow("postgres 自动增加") << QStringLiteral("postgres") << true;
}

// Three users add a record at once and all are shown the same number. Two of them store theirs
// after the first one's checks have passed but before its row is written: the first record
// still gets a number of its own, because the number is taken again inside its save.
void TestEditRules::sequenceNumberTakenDuringTheSave()
{
    QFETCH(QString, kind);
    QFETCH(bool, automatic);
    if (!makeTable(kind))
        return;
    CreateSystemTables();
    CurAppTitle = QStringLiteral("登记");
    if (automatic)
        m_rules.lists.autoAdd = {QStringLiteral("bh")};
    else
        QVERIFY(exec(QStringLiteral("insert into usys_dict (TableName, EField, ")
                     + Db::dialect().quoteName(QStringLiteral("DefaultValue"))
                     + QStringLiteral(") values ('登记', 'bh', '序号')")));
    QVERIFY(exec(QStringLiteral("insert into recs (bh) values ('0007')")));
    DataSet &mine = open();

    Db::Connection second(QStringLiteral("tst_editrules_2"));
    Db::Connection third(QStringLiteral("tst_editrules_3"));
    struct User {
        RecordRules rules;
        std::unique_ptr<DataSet> ds;
    };
    User users[2];
    Db::Connection *connections[2] = {&second, &third};
    for (int i = 0; i < 2; ++i) {
        QString error;
        QVERIFY2(connections[i]->open(Db::shared().target(), &error), qPrintable(error));
        users[i].rules.context = m_rules.context;
        users[i].rules.lists = m_rules.lists;
        users[i].ds = std::make_unique<DataSet>(*connections[i]);
        users[i].ds->setTableName(QStringLiteral("recs"));
        users[i].ds->open();
        users[i].rules.attach(*users[i].ds);
    }
    QVERIFY(mine.append());
    for (User &u : users) {
        QVERIFY(u.ds->append());
        QCOMPARE(u.ds->fieldByName(QStringLiteral("bh"))->asString(), QStringLiteral("0008"));
    }
    QCOMPARE(value("bh"), QStringLiteral("0008"));

    // The others store theirs at the last moment before my row is written.
    const auto rulesWrite = mine.WriteHook;
    mine.WriteHook = [&](const std::function<void()> &write) {
        for (User &u : users)
            u.ds->post();
        rulesWrite(write);
    };
    QVERIFY(mine.post());
    for (User &u : users)
        QVERIFY(!u.ds->isEditing());
    QCOMPARE(scalar(QStringLiteral("select count(*) from recs")).toInt(), 4);
    QCOMPARE(scalar(QStringLiteral("select count(distinct bh) from recs")).toInt(), 4);
    QCOMPARE(scalar(QStringLiteral("select max(bh) from recs")).toString(),
             QStringLiteral("0010"));
    QCOMPARE(value("bh"), QStringLiteral("0010"));
    users[0].ds.reset();
    users[1].ds.reset();
    second.close();
    third.close();
}

// An automatic number is claimed among the rows of its own category when the record is
// saved: a row of another category stored meanwhile with the same number leaves it alone, one
// of the same category moves it on, and a number the user typed himself is his to keep.
void TestEditRules::automaticNumberClaimedInItsCategory()
{
    QFETCH(QString, kind);
    if (!makeTable(kind))
        return;
    QVERIFY(exec(QStringLiteral("insert into recs (类别, bh) values ('A', '5'), ('B', '5')")));
    m_rules.lists.autoAdd = {QStringLiteral("bh")};
    DataSet &mine = open();
    const auto rulesWrite = mine.WriteHook;
    QString meanwhile;   // the category of a row another user stores just before mine
    mine.WriteHook = [&](const std::function<void()> &write) {
        if (!meanwhile.isEmpty())
            QVERIFY(exec(QStringLiteral("insert into recs (类别, bh) values (?, ?)"),
                         {meanwhile, value("bh")}));
        rulesWrite(write);
    };
    const auto add = [&](const QString &other) {
        meanwhile = other;
        QVERIFY(mine.Locate(QStringLiteral("类别"), QStringLiteral("A")));
        QVERIFY(mine.append());
        QCOMPARE(value("类别"), QStringLiteral("A"));
    };
    add(QStringLiteral("B"));
    QCOMPARE(value("bh"), QStringLiteral("6"));
    QVERIFY(mine.post());
    QCOMPARE(value("bh"), QStringLiteral("6"));
    add(QStringLiteral("A"));
    QCOMPARE(value("bh"), QStringLiteral("7"));
    QVERIFY(mine.post());
    QCOMPARE(value("bh"), QStringLiteral("8"));
    add(QString());
    set("bh", QStringLiteral("5"));
    QVERIFY(mine.post());
    QCOMPARE(scalar(QStringLiteral("select count(*) from recs where 类别 = 'A' and bh = '5'"))
                 .toInt(),
             2);
    QCOMPARE(scalar(QStringLiteral("select count(*) from recs where 类别 = 'A'")).toInt(), 5);
    QCOMPARE(scalar(QStringLiteral("select count(*) - count(distinct bh) from recs "
                                   "where 类别 = 'A' and bh <> '5'"))
                 .toInt(),
             0);
    QVERIFY(msgs().messages().isEmpty());
}

// A column the table declares NOT NULL is named in Chinese when a post leaves it empty; the
// database's own words never reach the user, and nothing is stored.
void TestEditRules::notNullColumnNamed_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("sqlite") << "sqlite";
    QTest::newRow("postgres") << "postgres";
}

void TestEditRules::notNullColumnNamed()
{
    QFETCH(QString, kind);
    if (!makeTable(kind))
        return;
    CreateSystemTables();
    const SqlDialect &d = Db::dialect();
    QVERIFY(exec(QStringLiteral("create table goods (id ") + d.textType(10)
                 + QStringLiteral(" not null primary key, spmc ") + d.textType(20)
                 + QStringLiteral(" not null, dw ") + d.textType(4)
                 + QStringLiteral(" not null default '个')")));
    QVERIFY(exec(QStringLiteral("insert into usys_dict (TableName, EField, CField) "
                                "values ('登记', 'spmc', '名称')")));
    m_rules.context.table = QStringLiteral("goods");
    m_ds = std::make_unique<DataSet>(Db::shared());
    m_ds->setTableName(QStringLiteral("goods"));
    m_ds->open();
    m_rules.attach(*m_ds);
    QVERIFY(m_ds->append());
    set("id", QStringLiteral("1"));
    msgs().expect(QStringLiteral("【名称】字段不能为空,请检查!"));
    QVERIFY(!m_ds->post());
    QVERIFY(msgs().pending().isEmpty());
    set("spmc", QStringLiteral("伞"));
    m_ds->fieldByName(QStringLiteral("id"))->clear();
    msgs().expect(QStringLiteral("【id】字段不能为空,请检查!"));
    QVERIFY(!m_ds->post());
    QCOMPARE(scalar(QStringLiteral("select count(*) from goods")).toInt(), 0);
    // The column with a default of its own is left to the database.
    set("id", QStringLiteral("1"));
    QVERIFY(m_ds->post());
    QCOMPARE(scalar(QStringLiteral("select dw from goods")).toString(), QStringLiteral("个"));
    QVERIFY(msgs().pending().isEmpty());
}

void TestEditRules::required_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QString>("xm");
    QTest::addColumn<QString>("message");   // empty: the post passes
    QTest::addColumn<int>("icon");
    const QStringList one = {QStringLiteral("xm")};
    QTest::newRow("caption") << one << QStringList{QStringLiteral("姓名")} << ""
                             << "xm(姓名)字段不能为空,请检查!" << int(Msg::Icon::Warning);
    QTest::newRow("no caption") << one << one << "" << "【xm】字段不能为空,请检查!"
                                << int(Msg::Icon::Error);
    QTest::newRow("blanks") << one << one << "  " << "" << 0;
    QTest::newRow("first of two") << QStringList{QStringLiteral("xm"), QStringLiteral("note")}
                                  << QStringList{QStringLiteral("xm"), QStringLiteral("备注")}
                                  << "" << "【xm】字段不能为空,请检查!" << int(Msg::Icon::Error);
}

void TestEditRules::required()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, captions);
    QFETCH(QString, xm);
    QFETCH(QString, message);
    QFETCH(int, icon);
    makeTable();
    m_rules.lists.required = names;
    m_rules.lists.requiredCaptions = captions;
    DataSet &ds = open();
    QVERIFY(ds.append());
    set("xm", xm);
    set("bh", QStringLiteral("kept"));
    if (message.isEmpty()) {
        QVERIFY(ds.post());
        QCOMPARE(scalar(QStringLiteral("select count(*) from recs")).toInt(), 1);
        return;
    }
    msgs().expect(message);
    QVERIFY(!ds.post());
    QCOMPARE(msgs().messages().size(), 1);
    QCOMPARE(msgs().messages().first().text, message);
    QCOMPARE(int(msgs().messages().first().icon), icon);
    QCOMPARE(msgs().messages().first().caption, QStringLiteral("系统提示"));
    // Refused: still inserting, with what was typed; nothing stored.
    QCOMPARE(ds.state(), DataSetState::Insert);
    QCOMPARE(value("bh"), QStringLiteral("kept"));
    QCOMPARE(scalar(QStringLiteral("select count(*) from recs")).toInt(), 0);
}

void TestEditRules::unique()
{
    makeTable();
    QVERIFY(exec(QStringLiteral("insert into recs (bh) values ('B1'), ('B2')")));
    m_rules.lists.unique = {QStringLiteral("bh")};
    DataSet &ds = open();
    const QString refusal = QStringLiteral("【bh】字段内容不能重复,请检查!");

    // Posting an edit unchanged passes.
    QVERIFY(ds.Locate(QStringLiteral("bh"), QStringLiteral("B1")));
    QVERIFY(ds.edit());
    QVERIFY(ds.post());
    // Changing it to another row's value is refused.
    QVERIFY(ds.edit());
    set("bh", QStringLiteral("B2"));
    msgs().expect(refusal);
    QVERIFY(!ds.post());
    QCOMPARE(ds.state(), DataSetState::Edit);
    QVERIFY(ds.cancel());
    // An insert of a stored value right after editing another row is refused too.
    QVERIFY(ds.edit());
    QVERIFY(ds.append());
    set("bh", QStringLiteral("B1"));
    msgs().expect(refusal);
    QVERIFY(!ds.post());
    QCOMPARE(scalar(QStringLiteral("select count(*) from recs")).toInt(), 2);
    QVERIFY(msgs().pending().isEmpty());
}

void TestEditRules::hint_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("n");   // other.n after the post
    QTest::newRow("ok only hints") << "ok" << "已登记" << "已登记" << 0;
    QTest::newRow("default hint") << "update other set n = n + 1 where k = :xm" << ""
                                  << "记录更新成功!" << 1;
    QTest::newRow("failing statement") << "update nosuch set n = 1 where k = :xm" << "x" << ""
                                       << 0;
    QTest::newRow("nothing") << "" << "x" << "" << 0;
}

// The application's statement after the checks, its hint once the row is stored.
void TestEditRules::hint()
{
    QFETCH(QString, sql);
    QFETCH(QString, hint);
    QFETCH(QString, shown);
    QFETCH(int, n);
    makeTable();
    m_rules.context.app.ddlSql = sql;
    m_rules.context.app.ddlHint = hint;
    DataSet &ds = open();
    QVERIFY(ds.append());
    set("xm", QStringLiteral("甲"));
    if (!shown.isEmpty())
        msgs().expect(shown);
    QVERIFY(ds.post());
    QVERIFY(msgs().pending().isEmpty());
    QCOMPARE(msgs().messages().size(), shown.isEmpty() ? 0 : 1);
    if (!shown.isEmpty())
        QCOMPARE(int(msgs().messages().first().icon), int(Msg::Icon::Information));
    QCOMPARE(scalar(QStringLiteral("select count(*) from recs")).toInt(), 1);
    QCOMPARE(scalar(QStringLiteral("select n from other")).toInt(), n);
}

void TestEditRules::parameterSqlSharesTheSave_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("library") << "sqlite";
    QTest::newRow("server") << "postgres";
}

// The statement and the row are one save: a refused or failed post leaves the second table as
// it was; the mapped value of the repair window reaches the statement.
void TestEditRules::parameterSqlSharesTheSave()
{
    QFETCH(QString, kind);
    if (!makeTable(kind))
        return;
    QVERIFY(exec(QStringLiteral("insert into recs (bh) values ('B1')")));
    m_rules.lists.unique = {QStringLiteral("bh")};
    m_rules.context.caption = QStringLiteral("设备维修");
    m_rules.context.app.ddlSql = QStringLiteral("update other set n = n + 1, k = :状态");
    DataSet &ds = open();
    const auto other = []() -> QString {
        return scalar(QStringLiteral("select k from other")).toString() + u'/'
               + scalar(QStringLiteral("select n from other")).toString();
    };

    QVERIFY(ds.append());
    set("bh", QStringLiteral("B2"));
    set("状态", QStringLiteral("维修完成"));
    msgs().expect(QStringLiteral("记录更新成功!"));
    QVERIFY(ds.post());
    QCOMPARE(other(), QStringLiteral("使用/1"));
    QCOMPARE(value("状态"), QStringLiteral("维修完成"));

    QVERIFY(ds.append());
    set("bh", QStringLiteral("B1"));
    set("状态", QStringLiteral("待修"));
    msgs().expect(QStringLiteral("【bh】字段内容不能重复"));
    QVERIFY(!ds.post());
    QCOMPARE(other(), QStringLiteral("使用/1"));

    set("bh", QStringLiteral("B3"));
    QVERIFY(TestDb::injectFailure(kind, QStringLiteral("recs")));
    bool threw = false;
    try {
        ds.post();
    } catch (const DbError &) {
        threw = true;
    }
    QVERIFY(threw);
    QCOMPARE(ds.state(), DataSetState::Insert);
    QCOMPARE(value("bh"), QStringLiteral("B3"));
    QCOMPARE(other(), QStringLiteral("使用/1"));
    QCOMPARE(scalar(QStringLiteral("select count(*) from recs")).toInt(), 2);
    QCOMPARE(msgs().messages().size(), 2);   // no hint for the failed post
    QVERIFY(msgs().pending().isEmpty());
}

void TestEditRules::payrollTax_data()
{
    QTest::addColumn<int>("taxable");
    QTest::addColumn<QString>("tax");
    QTest::newRow("negative") << -10 << "0";
    QTest::newRow("lowest") << 300 << "15";
    QTest::newRow("at 500") << 500 << "25";
    QTest::newRow("second") << 1000 << "75";
    QTest::newRow("third") << 3000 << "325";
    QTest::newRow("top") << 6000 << "825";
}

void TestEditRules::payrollTax()
{
    QFETCH(int, taxable);
    QFETCH(QString, tax);
    QCOMPARE(Currency::fromRaw(EditRules::PayrollTax(qint64(taxable) * Currency::Scale)).toString(),
             tax);
}

void TestEditRules::moduleFields_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("columns");   // name=value to type; the last one is computed
    QTest::addColumn<QString>("expected");
    QTest::newRow("hospital days")
        << "住院档案" << QStringList{"入院时间=2026-03-01", "出院时间=2026-03-08", "住院天数="}
        << "7";
    QTest::newRow("hospital, not out") << "住院档案"
                                       << QStringList{"入院时间=2026-03-01", "出院时间=",
                                                      "住院天数=3"}
                                       << "";
    QTest::newRow("archive class")
        << "案卷内容" << QStringList{"分类号=A", "目录号=12", "案卷号=5", "类别号="} << "A12-5";
    QTest::newRow("voucher") << "业务办理凭证" << QStringList{"合计=120.5", "大写="}
                             << "壹佰贰拾圆伍角";
    QTest::newRow("payroll") << "CR221工资表"
                             << QStringList{"应发合计=2600", "基本养老险=0", "补储保险=0",
                                            "失业保险=0", "住房公积=0", "基本医疗=0",
                                            "大额医疗=0", "独子费=0", "代扣税="}
                             << "75.0";
    // Another module's title computes nothing.
    QTest::newRow("other title") << "登记" << QStringList{"分类号=A", "目录号=1", "案卷号=2",
                                                          "类别号=x"}
                                 << "x";
}

void TestEditRules::moduleFields()
{
    QFETCH(QString, title);
    QFETCH(QStringList, columns);
    QFETCH(QString, expected);
    makeTable();
    QStringList defs;
    for (const QString &c : columns)
        defs << c.section(u'=', 0, 0) + QStringLiteral(" varchar(20)");
    QVERIFY(exec(QStringLiteral("create table m (") + defs.join(u',') + u')'));
    m_rules.context.table = QStringLiteral("m");
    m_rules.context.app.title = title;
    m_ds = std::make_unique<DataSet>(Db::shared());
    m_ds->setTableName(QStringLiteral("m"));
    m_ds->open();
    m_rules.attach(*m_ds);
    QVERIFY(m_ds->append());
    for (const QString &c : columns)
        m_ds->fieldByName(c.section(u'=', 0, 0))->setAsString(c.section(u'=', 1));
    QVERIFY(m_ds->post());
    const QString computed = columns.last().section(u'=', 0, 0);
    QCOMPARE(m_ds->fieldByName(computed)->asString(), expected);
}

// Users without the add or update right, the switch of batch writers and the special views.
void TestEditRules::rightsAndSwitches()
{
    QFETCH(QString, kind);
    if (!makeTable(kind))
        return;
    QVERIFY(exec(QStringLiteral("insert into recs (bh) values ('B1')")));
    m_rules.lists.required = {QStringLiteral("xm")};
    m_rules.lists.requiredCaptions = {QStringLiteral("xm")};
    m_rules.lists.autoAdd = {QStringLiteral("bh")};
    DataSet &ds = open();
    m_rules.context.userLevel = 3;
    m_rules.context.rights = TAppRights::all(false);
    // Refused by the set's own events, with the grid window's words, whoever calls them.
    msgs().expect(QStringLiteral("您没有添加记录的权限，不能添加记录!"));
    QVERIFY(!ds.append());
    QCOMPARE(ds.state(), DataSetState::Browse);
    QVERIFY_THROWS_EXCEPTION(DataSetError, ds.edit());
    QCOMPARE(ds.state(), DataSetState::Browse);
    msgs().expect(QStringLiteral("您没有删除记录的权限，不能删除记录!"));
    QVERIFY(!ds.deleteRecord());
    QVERIFY2(msgs().pending().isEmpty(), qPrintable(msgs().texts().join(u'\n')));
    // A record begun before the right was taken away is not stored either.
    m_rules.context.rights = TAppRights::all(true);
    QVERIFY(ds.edit());
    set("note", QStringLiteral("改"));
    m_rules.context.rights.updateRight = false;
    msgs().expect(QStringLiteral("您没有修改记录的权限，不能修改记录!"));
    QVERIFY(!ds.post());
    QVERIFY(ds.cancel());
    QCOMPARE(scalar(QStringLiteral("select count(*) from recs where note is null")).toInt(), 1);

    m_rules.SkipEditRules = true;   // no numbering, no checks, but the rights all the same
    m_rules.context.rights.addRight = false;
    msgs().expect(QStringLiteral("您没有添加记录的权限，不能添加记录!"));
    QVERIFY(!ds.append());
    m_rules.context.rights = TAppRights::all(true);
    QVERIFY(ds.append());
    QCOMPARE(value("bh"), QString());
    QVERIFY(ds.post());
    m_rules.SkipEditRules = false;
    m_rules.SpecialViewMode = true;   // numbering, but no before-post
    QVERIFY(ds.append());
    QCOMPARE(value("bh"), QStringLiteral("B2"));
    QVERIFY(ds.post());
    QCOMPARE(scalar(QStringLiteral("select count(*) from recs")).toInt(), 3);
}

// Each post reads the application's serial defaults from the dictionary and notes them in the
// shop's settings. A command over the whole set reads them once: a note taken away while it
// runs stays away until the next command reads the dictionary again.
void TestEditRules::serialDefaultsOncePerBatch()
{
    makeTable();
    CreateSystemTables();
    CurAppTitle = QStringLiteral("登记");
    QVERIFY(exec(QStringLiteral("insert into usys_dict (TableName, EField, CField, ")
                     + Db::dialect().quoteName(QStringLiteral("IsNull"))
                     + QStringLiteral(", isUnique, AutoAdd, DefaultValue) "
                                      "values ('登记', 'bh', '', 0, 0, 0, '序号')")));
    QVERIFY(exec(QStringLiteral("insert into recs (bh) values ('0001')")));
    DataSet &ds = open();
    const auto post = [&] {
        QVERIFY(ds.edit());
        set("xm", QStringLiteral("x"));
        QVERIFY(ds.post());
    };
    const auto noted = [] {
        return ShopIni().readString(QStringLiteral("登记"), QStringLiteral("bh"), QString());
    };
    const auto forget = [] { ShopIni().deleteKey(QStringLiteral("登记"), QStringLiteral("bh")); };

    post();
    QCOMPARE(noted(), QStringLiteral("bh:序号"));
    forget();
    post();
    QCOMPARE(noted(), QStringLiteral("bh:序号"));   // without a batch, every post reads
    {
        RecordRules::Batch batch(m_rules);
        forget();
        post();
        QCOMPARE(noted(), QStringLiteral("bh:序号"));
        forget();
        post();
        QCOMPARE(noted(), QString());
    }
    post();
    QCOMPARE(noted(), QStringLiteral("bh:序号"));
}

QTEST_GUILESS_MAIN(TestEditRules)
#include "tst_editrules.moc"
