/*
 * Checks that an application's designs (templates with their rules, layout and query texts, detail
 * rows, field rights) pass through DesignStore into the usys_ tables and come back as expected.
 * The tests that run on both kinds of database open a fresh one in the environment made by init(),
 * create the system tables and register two applications, whose ids stand in m_gift and m_other.
 * They then store, load, copy, rename or remove through the store and count rows with plain SQL,
 * so the store's own reading is not the only witness. An empty string from store, copy or remove
 * means success, other text is the reason of a failure.
 */
#include "core/DesignStore.h"
#include "core/SystemTables.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"
#include "support/UserFixture.h"

#include <QTest>

#include <memory>

using DesignStore::Design;
using DesignStore::Item;
using DesignStore::Kind;
using TestDb::exec;
using TestDb::scalar;

namespace {

// Two templates with two rules in all, so one store makes 2 rows in usys_xlstab and 2 in
// usys_xlstab1; the counts in the tests rest on these numbers.
Design excelTemplates()
{
    Design d;
    // The first braces hold the template's own columns, the second its rules, one list of pairs
    // for each rule.
    d.items.append({{{QStringLiteral("xlsFileName"), QStringLiteral("模板\\礼品.xlsx")},
                     {QStringLiteral("Firstrow"), 5},
                     {QStringLiteral("sheetname"), QStringLiteral("清单")},
                     {QStringLiteral("reportname"), QStringLiteral("礼品清单")}},
                    {{{QStringLiteral("Field"), QStringLiteral("name")}, {QStringLiteral("col"), 1}},
                     {{QStringLiteral("Field"), QStringLiteral("price")}, {QStringLiteral("col"), 3}}}});
    // No rules, and columns such as Firstrow are left out. The apostrophe in the name would end a
    // literal early if the text were pasted into a statement.
    d.items.append({{{QStringLiteral("xlsFileName"), QStringLiteral("b.xlsx")},
                     {QStringLiteral("reportname"), QStringLiteral("O'Neil 报表")}},
                    {}});
    return d;
}

// QVariant::toInt() gives 0 for an invalid value as well as for a real zero.
int count(const QString &sql, const QVariantList &values = {})
{
    return scalar(sql, values).toInt();
}

} // namespace

class TestDesignStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each data row, so a row starts with an environment of its own even
    // when the one before stopped half-way.
    void init() { m_env = std::make_unique<TestEnv>(); }
    void cleanup() { m_env.reset(); }

    void templates_data() { kinds(); }
    void templates();
    void failedSaveKeepsRows_data() { kinds(); }
    void failedSaveKeepsRows();
    void textsAndRows_data() { kinds(); }
    void textsAndRows();
    void templateByNumber_data() { kinds(); }
    void templateByNumber();
    void layoutFallback();

private:
    void kinds();
    void addApps();
    std::unique_ptr<TestEnv> m_env;
    // Ids of the row now running, written anew by addApps() and 0 until its first call.
    int m_gift = 0;
    int m_other = 0;
};

void TestDesignStore::kinds()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("library") << "sqlite";
    QTest::newRow("server") << "postgres";
}

// Needs the database already open, as the system tables are created in it before the applications
// can be registered.
void TestDesignStore::addApps()
{
    CreateSystemTables();
    m_gift = UserFixture::addApp(QStringLiteral("礼品"), true);
    m_other = UserFixture::addApp(QStringLiteral("其他"), true);
    QVERIFY(m_gift > 0 && m_other > 0);
}

// Templates go in with their rules, come back in order, replace the application's old ones
// and leave another application's alone; a copy renumbers, a removal takes the rules too.
void TestDesignStore::templates()
{
    QFETCH(QString, kind);
    TIQ_OPEN_FRESH(*m_env, kind);
    addApps();
    // A failed QVERIFY inside addApps() returns from addApps() alone; without this check the test
    // would run on with ids that may be 0.
    if (QTest::currentTestFailed())
        return;
    QVERIFY(exec("insert into usys_xlstab (AppName, reportname) values ('其他', 'x')"));
    // Stored twice on purpose: if the second store added instead of replacing, 4 templates would
    // come back and not 2.
    QCOMPARE(DesignStore::store(m_gift, Kind::ExcelTemplates, excelTemplates()), QString());
    QCOMPARE(DesignStore::store(m_gift, Kind::ExcelTemplates, excelTemplates()), QString());

    Design back = DesignStore::load(m_gift, Kind::ExcelTemplates);
    QCOMPARE(back.items.size(), 2);
    // Trimmed, so that trailing blanks of a padded column do not count as a difference.
    QCOMPARE(back.items[0].values.value("sheetname").toString().trimmed(), QStringLiteral("清单"));
    QCOMPARE(back.items[0].values.value("Firstrow").toInt(), 5);
    QCOMPARE(back.items[0].rules.size(), 2);
    QCOMPARE(back.items[0].rules[1].value("col").toInt(), 3);
    QCOMPARE(back.items[1].values.value("reportname").toString().trimmed(),
             QStringLiteral("O'Neil 报表"));
    QVERIFY(back.items[0].values.value("Tableid").toInt()
            < back.items[1].values.value("Tableid").toInt());
    QCOMPARE(count("select count(*) from usys_xlstab1"), 2);
    QCOMPARE(count("select count(*) from usys_xlstab where AppName='其他'"), 1);

    QCOMPARE(DesignStore::copy(m_gift, m_other, Kind::ExcelTemplates), QString());
    // 2 and not 3: the copy replaced the row put in by hand above. With 4 rules in the table the
    // copy has two of its own and does not share those of its source.
    QCOMPARE(count("select count(*) from usys_xlstab where AppName='其他'"), 2);
    QCOMPARE(count("select count(*) from usys_xlstab1"), 4);
    QCOMPARE(DesignStore::remove(m_gift, Kind::ExcelTemplates), QString());
    QVERIFY(DesignStore::load(m_gift, Kind::ExcelTemplates).items.isEmpty());
    // The removal took the source's 2 rules out of 4. That the other 2 stay shows that the copied
    // rules hang on the copy's numbers and not on the old ones.
    QCOMPARE(count("select count(*) from usys_xlstab1"), 2);

    // Word templates follow a renamed application.
    Design word;
    word.items.append({{{QStringLiteral("DotName"), QStringLiteral("合同.dotx")}},
                       {{{QStringLiteral("Field"), QStringLiteral("name")},
                         {QStringLiteral("BookMark"), QStringLiteral("品名")}}}});
    QCOMPARE(DesignStore::store(m_gift, Kind::WordTemplates, word), QString());
    // Template rows carry the application's title in AppName, not its id, so a new title has to be
    // written into them or they would no longer be found.
    DesignStore::renameApplication(QStringLiteral("礼品"), QStringLiteral("礼品档案"));
    QCOMPARE(count("select count(*) from usys_dotab where AppName='礼品档案'"), 1);
}

// One template by its application's title and number; a failed read inside the caller's
// transaction (the table gone) raises and leaves that transaction usable.
void TestDesignStore::templateByNumber()
{
    QFETCH(QString, kind);
    TIQ_OPEN_FRESH(*m_env, kind);
    addApps();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(DesignStore::store(m_gift, Kind::ExcelTemplates, excelTemplates()), QString());
    const int number = DesignStore::load(m_gift, Kind::ExcelTemplates)
                           .items.first().values.value("Tableid").toInt();
    const auto row = DesignStore::templateRow(QStringLiteral("礼品"), Kind::ExcelTemplates, number);
    QVERIFY(row);
    QCOMPARE(row->value("Tableid").toInt(), number);
    QCOMPARE(row->value("xlsFileName").toString().trimmed(), QStringLiteral("模板\\礼品.xlsx"));
    QCOMPARE(row->value("Firstrow").toInt(), 5);
    // The number alone is not enough: the same number under another title, or under the Word kind,
    // whose table is still empty here, gives nothing.
    QVERIFY(!DesignStore::templateRow(QStringLiteral("其他"), Kind::ExcelTemplates, number));
    QVERIFY(!DesignStore::templateRow(QStringLiteral("礼品"), Kind::WordTemplates, number));

    QVERIFY(exec("drop table usys_xlstab1"));
    QVERIFY(exec("drop table usys_xlstab"));
    QVERIFY(Db::shared().beginTransaction());
    // Work of the caller that has to outlive the failed read. In PostgreSQL an error spoils the
    // whole transaction unless it is rolled back to a savepoint.
    QVERIFY(exec("insert into usys_dotab (AppName, DotName) values ('礼品', 'a.dotx')"));
    QVERIFY_THROWS_EXCEPTION(
        DbError, DesignStore::templateRow(QStringLiteral("礼品"), Kind::ExcelTemplates, number));
    // This insert shows that the transaction still takes statements after the error; the count of
    // 2 shows that the earlier insert was kept too.
    QVERIFY(exec("insert into usys_dotab (AppName, DotName) values ('礼品', 'b.dotx')"));
    QVERIFY(Db::shared().commitTransaction());
    QCOMPARE(count("select count(*) from usys_dotab where AppName='礼品'"), 2);
}

// A save that fails half-way says why and leaves the rows as they were.
void TestDesignStore::failedSaveKeepsRows()
{
    QFETCH(QString, kind);
    TIQ_OPEN_FRESH(*m_env, kind);
    addApps();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(DesignStore::store(m_gift, Kind::ExcelTemplates, excelTemplates()), QString());
    // With the rules table gone the save fails once it touches the rules, while the template rows
    // are still there to be counted.
    QVERIFY(exec("drop table usys_xlstab1"));
    Design one;
    one.items.append({{{QStringLiteral("reportname"), QStringLiteral("新")}},
                      {{{QStringLiteral("Field"), QStringLiteral("code")}}}});
    QVERIFY(!DesignStore::store(m_gift, Kind::ExcelTemplates, one).isEmpty());
    // The new design has one item, so a count of 1, 0 or 3 would show a half-done save that was
    // not taken back.
    QCOMPARE(count("select count(*) from usys_xlstab where AppName='礼品'"), 2);
    // An application that is not there gets nothing written.
    QVERIFY(!DesignStore::store(9999, Kind::FormLayout, Design{QStringLiteral("x"), {}}).isEmpty());
    QVERIFY(!DesignStore::store(9999, Kind::WordTemplates, excelTemplates()).isEmpty());
    QCOMPARE(count("select count(*) from usys_dotab"), 0);
}

// The layout and query texts live in the application's row; details and field rights in rows
// of its id.
void TestDesignStore::textsAndRows()
{
    QFETCH(QString, kind);
    TIQ_OPEN_FRESH(*m_env, kind);
    addApps();
    if (QTest::currentTestFailed())
        return;
    // The line breaks, the last one included, are part of the layout and must come back exactly.
    const QString layout = QStringLiteral("[礼品1]\r\nDynaLabel0=品名\r\n");
    QCOMPARE(DesignStore::store(m_gift, Kind::FormLayout, Design{layout, {}}), QString());
    QCOMPARE(DesignStore::load(m_gift, Kind::FormLayout).text, layout);
    QCOMPARE(DesignStore::copy(m_gift, m_other, Kind::FormLayout), QString());
    QCOMPARE(DesignStore::load(m_other, Kind::FormLayout).text, layout);
    // Unlike the layout, the field list loses its outer blanks on the way.
    QCOMPARE(DesignStore::store(m_gift, Kind::QueryFields, Design{" name,price ", {}}), QString());
    QCOMPARE(DesignStore::load(m_gift, Kind::QueryFields).text, QStringLiteral("name,price"));

    Design details;
    // The ids go in as 2, 1 and lines1 is expected first: details load by DetailId, not in the
    // order of the design.
    for (int id : {2, 1}) {
        details.items.append({{{QStringLiteral("DetailId"), id},
                               {QStringLiteral("SecondTable"), QStringLiteral("lines%1").arg(id)},
                               {QStringLiteral("MField1"), QStringLiteral("code")}},
                              {}});
    }
    QCOMPARE(DesignStore::store(m_gift, Kind::MasterDetail, details), QString());
    const Design back = DesignStore::load(m_gift, Kind::MasterDetail);
    QCOMPARE(back.items.size(), 2);
    QCOMPARE(back.items[0].values.value("SecondTable").toString().trimmed(),
             QStringLiteral("lines1"));
    QCOMPARE(DesignStore::load(m_other, Kind::MasterDetail).items.size(), 0);

    Design rights;
    rights.items.append({{{QStringLiteral("Uid"), QStringLiteral("bert")},
                          {QStringLiteral("FieldName"), QStringLiteral("price")},
                          {QStringLiteral("ReadRight"), 1},
                          {QStringLiteral("WriteRight"), 0}},
                         {}});
    QCOMPARE(DesignStore::store(m_gift, Kind::ViewFields, rights), QString());
    QCOMPARE(count("select count(*) from usys_dispfield where TableID=?", {m_gift}), 1);
    QCOMPARE(DesignStore::remove(m_gift, Kind::ViewFields), QString());
    QCOMPARE(count("select count(*) from usys_dispfield"), 0);
    QCOMPARE(DesignStore::remove(m_gift, Kind::FormLayout), QString());
    QVERIFY(DesignStore::load(m_gift, Kind::FormLayout).text.isEmpty());
    // The id goes in without padding: for id 7 the name is Dyna7.dat.
    QCOMPARE(DesignStore::layoutFileName(m_gift), QStringLiteral("Dyna%1.dat").arg(m_gift));
}

// A library without the FormData column keeps its layout in FormData1.
void TestDesignStore::layoutFallback()
{
    TIQ_OPEN_FRESH(*m_env, QStringLiteral("sqlite"));
    CreateSystemTables();
    const int id = UserFixture::addApp(QStringLiteral("礼品"), true);
    // The text is put into FormData1 before the other column is dropped, so the load can find it
    // in one place only.
    QVERIFY(exec("update usys_system set FormData1='[旧]' where id=?", {id}));
    QVERIFY(exec("alter table usys_system drop column FormData"));
    QCOMPARE(DesignStore::load(id, Kind::FormLayout).text, QStringLiteral("[旧]"));
}

// The guiless main makes no QGuiApplication, so tests added here cannot use fonts or windows. The
// .moc has to be included after the class, which is declared in this source and not in a header.
QTEST_GUILESS_MAIN(TestDesignStore)
#include "tst_designstore.moc"
