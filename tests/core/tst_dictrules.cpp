/*
 * Checks the dictionary rules against a real database: how rows of usys_dict become lists of
 * required, unique, auto-add and default fields, and how a key condition presets a new record.
 * Most tests run once on SQLite and once on PostgreSQL through the shared kinds() rows. The usual
 * path is to open a fresh database, fill usys_dict with fillDictionary(), call one rule function
 * and compare its joined text. The database must be open before fillDictionary(), since its
 * statements go through the shared connection and take their quoting from that connection's
 * dialect.
 */
#include "core/DictRules.h"
#include "core/Globals.h"
#include "core/SystemTables.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/settings/ProfileFile.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QVariant>

#include <memory>

namespace {
// Pasted unescaped into a statement, the apostrophe would end the SQL literal early, so each query
// by title also tests the quoting.
const QString Title = QStringLiteral("学生's档案");
// Separates the elements of the returned lists; the expected texts are built with join(), so a
// trailing line break would fail the comparison.
const QString CrLf = QStringLiteral("\r\n");
}

class TestDictRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void wholeElement_data();
    void wholeElement();
    void requiredUniqueAuto_data() { kinds(); }
    void requiredUniqueAuto();
    void starListNamesNothing_data() { kinds(); }
    void starListNamesNothing();
    void defaults_data() { kinds(); }
    void defaults();
    void keyWhere_data();
    void keyWhere();
    void importDictFields_data() { kinds(); }
    void importDictFields();

private:
    void kinds();
    void fillDictionary();
    void dictRow(const QVariant &table, const QString &field, const QString &caption,
                 int required, int unique, int autoAdd, const QVariant &defaultValue);

    std::unique_ptr<TestEnv> m_env;
};

// Qt Test calls this before every data row, so the SQLite run leaves nothing behind in the
// environment of the PostgreSQL run.
void TestDictRules::init()
{
    m_env = std::make_unique<TestEnv>();
}

void TestDictRules::cleanup()
{
    m_env.reset();
}

// Supplies the rows for several _data slots. The tag is only what the report shows; the value in
// the column is what TIQ_OPEN_FRESH receives.
void TestDictRules::kinds()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("library") << "sqlite";
    QTest::newRow("server") << "postgres";
}

// Inserts one row with bound values, so titles with an apostrophe and nulls need no escaping.
// IsNull is quoted by the dialect because ISNULL is an operator word in both databases. A failing
// QVERIFY leaves only this helper: the test is marked as failed, but the caller goes on.
void TestDictRules::dictRow(const QVariant &table, const QString &field, const QString &caption,
                            int required, int unique, int autoAdd, const QVariant &defaultValue)
{
    const SqlDialect &d = Db::dialect();
    QVERIFY(TestDb::exec("insert into usys_dict (TableName, EField, CField, "
                             + d.quoteName("IsNull")
                             + ", isUnique, AutoAdd, DefaultValue) values (?, ?, ?, ?, ?, ?, ?)",
                         {table, field, caption, required, unique, autoAdd, defaultValue}));
}

// An application whose title holds an apostrophe; common rows stored with a NULL and with an
// empty TableName; a row of another application that must never count.
void TestDictRules::fillDictionary()
{
    CreateSystemTables();
    // A null that still has the string type, so it is bound as SQL NULL and stays distinct from
    // the empty string used for 备注.
    const QVariant null(QMetaType::fromType<QString>());
    dictRow(Title, "姓名", "学生姓名", 1, 1, 0, null);
    dictRow(Title, "名", "名字", 1, 0, 0, null);          // only inside 姓名 in the lists
    dictRow(Title, "编号", "", 1, 1, 1, "序号");           // outside most lists
    dictRow(null, "性别", "性别", 1, 0, 0, null);
    dictRow(QString(""), "备注", "", 1, 0, 0, null);
    // All flags are set and a default is given, so a leak from the other application would show in
    // whichever list is asked for.
    dictRow("别的应用", "班级", "班级", 1, 1, 1, "一班");
    dictRow(Title, "登记人", "", 0, 0, 0, "userid");
    dictRow(Title, "部门", "", 0, 0, 0, "DeptID");
    dictRow(Title, "到期", "", 0, 0, 0, "date+7");
    dictRow(Title, "状态", "", 0, 0, 1, "在读");
    dictRow(Title, "空白", "", 0, 0, 0, "");
}

void TestDictRules::wholeElement_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("belongs");
    // A plain substring search would find 名 inside 姓名 and wrongly answer true.
    QTest::newRow("inside a longer name") << "姓名,性别" << "名" << false;
    QTest::newRow("second element") << "姓名,性别" << "性别" << true;
    QTest::newRow("alone") << "姓名" << "姓名" << true;
    QTest::newRow("after the longer one") << "姓名,名" << "名" << true;
    QTest::newRow("star") << "*" << "名" << false;
    QTest::newRow("empty list") << "" << "名" << false;
    // Quotes and the blank after the comma are not part of an element, so \"性别\" still matches 性别.
    QTest::newRow("quoted with blanks") << "\"姓名\", \"性别\"" << "性别" << true;
    QTest::newRow("quoted prefix") << "\"姓名\"" << "姓" << false;
    QTest::newRow("letter case counts") << "Name,Sex" << "name" << false;
}

void TestDictRules::wholeElement()
{
    QFETCH(QString, list);
    QFETCH(QString, name);
    QFETCH(bool, belongs);
    // The default comparison respects case, so "name" is not in "Name,Sex". The second comparison
    // looks for "NAME" in "name,sex" without regard to case and finds it, which makes that row the
    // only one whose answer changes.
    QCOMPARE(FieldInList(name, list), belongs);
    // Without regard to case: the same answers for the upper-cased name, still whole elements.
    QCOMPARE(FieldInList(name.toUpper(), list.toLower(), Qt::CaseInsensitive),
             belongs || QTest::currentDataTag() == QByteArray("letter case counts"));
}

void TestDictRules::requiredUniqueAuto()
{
    QFETCH(QString, kind);
    TIQ_OPEN_FRESH(*m_env, kind);
    fillDictionary();
    // The unknown title gets false although common rows exist, so those rows alone do not give an
    // application a dictionary.
    QVERIFY(GetDictFields(Title));
    QVERIFY(!GetDictFields("无此应用"));
    QVERIFY(IsDictField(Title, "姓名"));
    QVERIFY(!IsDictField(Title, "班级"));

    // 编号 is required but not shown: neither its name nor its caption may shift the pairs.
    QString captions = "old", names = "old";
    // Both outputs start as "old", so appending instead of replacing would fail. 状态 is listed but
    // not required and drops out; 备注 has an empty caption, so its field name stands in for it.
    GetRequiredFields(Title, "姓名,性别,备注,状态", captions, names);
    QCOMPARE(names, QStringList({"姓名", "性别", "备注"}).join(CrLf));
    QCOMPARE(captions, QStringList({"学生姓名", "性别", "备注"}).join(CrLf));

    // The result follows the order of the dictionary rows, not of the list passed in: 编号 was
    // inserted before 性别 and comes out before it.
    GetRequiredFields(Title, "姓名,性别,编号", captions, names);
    QCOMPARE(names, QStringList({"姓名", "编号", "性别"}).join(CrLf));
    QCOMPARE(captions, QStringList({"学生姓名", "编号", "性别"}).join(CrLf));

    QString unique;
    // 班级 is unique only in the other application's row, so it is left out here.
    GetUniqueFields(Title, "姓名,班级,编号", unique);
    QCOMPARE(unique, QStringList({"姓名", "编号"}).join(CrLf));
    QString autoAdd;
    GetAutoAddFields(Title, "编号,状态,班级", autoAdd);
    QCOMPARE(autoAdd, QStringList({"编号", "状态"}).join(CrLf));

    // The common required row counts for another application too.
    GetRequiredFields("别的应用", "性别,班级", captions, names);
    QCOMPARE(names, QStringList({"性别", "班级"}).join(CrLf));
}

// The star is not a wildcard: no field is called "*", so nothing matches. The outputs start as "x"
// to prove that they are emptied and not just left alone.
void TestDictRules::starListNamesNothing()
{
    QFETCH(QString, kind);
    TIQ_OPEN_FRESH(*m_env, kind);
    fillDictionary();
    QString captions = "x", names = "x", unique = "x", autoAdd = "x", defaults = "x";
    GetRequiredFields(Title, "*", captions, names);
    GetUniqueFields(Title, "*", unique);
    GetAutoAddFields(Title, "*", autoAdd);
    GetDefaultValues(Title, "*", defaults);
    QCOMPARE(names, QString());
    QCOMPARE(captions, QString());
    QCOMPARE(unique, QString());
    QCOMPARE(autoAdd, QString());
    QCOMPARE(defaults, QString());
}

void TestDictRules::defaults()
{
    QFETCH(QString, kind);
    TIQ_OPEN_FRESH(*m_env, kind);
    fillDictionary();
    // The defaults "userid" and "DeptID" are replaced by these globals, so they must be set before
    // the call.
    CurUserName = "张三";
    CurUserGroup = "销售部";
    CurAppTitle = Title;
    QString lines;
    GetDefaultValues(Title, "登记人,部门,到期,编号,状态,空白", lines);
    // Names and values alternate in one flat list. 编号 and 到期 are missing because their defaults,
    // 序号 and date+7, come out of GetSerialDefaults() instead; 空白 has an empty default and adds
    // nothing.
    QCOMPARE(lines, QStringList({"登记人", "张三", "部门", "销售部", "状态", "在读"}).join(CrLf));

    // The existing element must survive, as the function appends to the caller's list and does not
    // clear it.
    QStringList serial = {"已有"};
    GetSerialDefaults(Title, QString(), serial);
    QCOMPARE(serial, QStringList({"已有", "编号", "到期"}));
    ProfileFile ini(m_env->path("ini\\tiq.ini"));
    // The call also stores each serial default in the ini file, under the title as section and
    // with the field name repeated before the colon. The ordinary default of 状态 is not stored.
    QCOMPARE(ini.readString(Title, "编号", ""), QString("编号:序号"));
    QCOMPARE(ini.readString(Title, "到期", ""), QString("到期:date+7"));
    QVERIFY(!ini.valueExists(Title, "状态"));

    // A broken connection is ignored: nothing written, nothing raised.
    Db::closeAll();
    QStringList none;
    GetSerialDefaults(Title, QString(), none);
    QVERIFY(none.isEmpty());
}

void TestDictRules::keyWhere_data()
{
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QStringList>("expected");   // 类别, 状态, brand, note
    QTest::newRow("null part is skipped")
        << "[类别]='计算机' and [状态]=null" << QStringList({"计算机", "", "", ""});
    // The letters "and" sit inside brand, so cutting at every "and" would tear the name apart.
    QTest::newRow("and inside a name") << "[brand]='x'" << QStringList({"", "", "x", ""});
    // The value keeps its own "and" and "=", and the doubled apostrophe is read back as one: it''s
    // becomes it's.
    QTest::newRow("and, = and apostrophe inside a value")
        << "[类别]='A and B=C' and [note]='it''s'"
        << QStringList({"A and B=C", "", "", "it's"});
    QTest::newRow("three parts, upper case AND")
        << "[类别]='a' AND [状态]='b' and [brand]='c'" << QStringList({"a", "b", "c", ""});
    QTest::newRow("a fourth part is not taken")
        << "[类别]='a' and [状态]='b' and [brand]='c' and [note]='d'"
        << QStringList({"a", "b", "c", ""});
    QTest::newRow("unquoted number") << "[note]=5" << QStringList({"", "", "", "5"});
    // The first closing bracket is inside the quotes and belongs to the value "a)"; only the
    // second one ends the term.
    QTest::newRow("terms in brackets") << "([类别]='a)') and ([状态]='b')"
                                       << QStringList({"a)", "b", "", ""});
    // Alternatives joined by "or" give no single value for brand, so it stays empty while the next
    // term still counts.
    QTest::newRow("a bracketed group presets nothing")
        << "([brand]='x' or [brand]='y') and ([note]='n')" << QStringList({"", "", "", "n"});
    QTest::newRow("unknown field") << "[无此字段]='x' and [brand]='y'"
                                   << QStringList({"", "", "y", ""});
}

void TestDictRules::keyWhere()
{
    QFETCH(QString, condition);
    QFETCH(QStringList, expected);
    QCOMPARE(TestDb::openFreshLibrary(*m_env), QString());
    QVERIFY(TestDb::exec("create table 设备 (类别 varchar(20), 状态 varchar(10), brand varchar(10), "
                         "note varchar(20))"));
    DataSet ds(Db::shared());
    ds.setSql("select * from 设备");
    ds.open();
    // The record must be in insert state first, because BuildKeyWhere() writes its values into the
    // current record.
    QVERIFY(ds.append());
    BuildKeyWhere(condition, ds);
    const QStringList fields = {"类别", "状态", "brand", "note"};
    // Fields without a preset are null and read as an empty string, which is how the data rows
    // spell "untouched".
    for (int i = 0; i < fields.size(); ++i)
        QCOMPARE(ds.fieldByName(fields.at(i))->asString(), expected.at(i));
}

void TestDictRules::importDictFields()
{
    QFETCH(QString, kind);
    TIQ_OPEN_FRESH(*m_env, kind);
    CreateSystemTables();
    const SqlDialect &d = Db::dialect();
    // The dialect supplies the type names, so one statement suits both databases. The two numeric
    // columns are there to be passed over by the import.
    QVERIFY(TestDb::exec("create table 资产 (名称 " + d.textType(20) + ", 数量 integer, 单价 "
                         + d.floatType() + ", 型号 " + d.textType(30) + ", 说明 "
                         + d.memoType() + ")"));
    ImportDictFields(QString(), "资产");
    QSqlQuery q(Db::sharedDb());
    QVERIFY(q.exec("select TableName, EField, IsDefine, " + d.quoteName("IsNull")
                   + ", AutoAdd, isUnique, " + d.quoteName("readonly")
                   + ", DocFile, ChooseInput, Radio, CountFlag from usys_dict order by id"));
    QStringList fields;
    while (q.next()) {
        QCOMPARE(q.value(0).toString(), QString("资产"));
        fields << q.value(1).toString();
        // IsDefine is set and the eight flags after it read as 0. A NULL flag would pass as well,
        // since toInt() turns it into 0.
        QCOMPARE(q.value(2).toInt(), 1);
        for (int i = 3; i <= 10; ++i)
            QCOMPARE(q.value(i).toInt(), 0);
    }
    // The server keeps long and short texts in one type: there the memo is a text column too.
    QCOMPARE(fields, kind == "sqlite" ? QStringList({"名称", "型号"})
                                      : QStringList({"名称", "型号", "说明"}));

    // A table that is not there reaches the caller and adds nothing.
    QVERIFY_THROWS_EXCEPTION(std::exception, ImportDictFields(QString(), "无此表"));
}

QTEST_GUILESS_MAIN(TestDictRules)
#include "tst_dictrules.moc"
