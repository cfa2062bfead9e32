/*
 * Exercises the look-ups on usys_dict, the table that says for a title and a field which caption,
 * value list, code table, flags and display format apply. Rows are written with addDict() and read
 * back through free functions, which answer by return value, by out parameter or through globals
 * such as CurFieldReadOnly. Other globals are input: the user's level and group, the application
 * id and NoSystemTables have to be set before the call they are meant for. Tests that need a
 * database open a fresh one, its kind taken by OPEN_DICT() from the name of the data row, or
 * elsewhere from a fetched column or fixed to the library.
 */
#include "core/DataModule.h"
#include "core/DictLookup.h"
#include "core/DictRules.h"
#include "core/Globals.h"
#include "core/SystemTables.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Transaction.h"
#include "platform/text/ConversionError.h"
#include "platform/text/Gbk.h"
#include "platform/ui/DataSource.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"

#include <QFont>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <memory>

namespace {

using Row = QList<QPair<QString, QVariant>>;

using TestDb::exec;

// One dictionary row; TableName and EField first.
bool addDict(const QVariant &title, const QString &field, const Row &more = {})
{
    // The dialect quotes the column names and the values are bound, so a title with an apostrophe
    // needs no care from the caller.
    const SqlDialect &d = Db::dialect();
    QStringList cols = {d.quoteName(QStringLiteral("TableName")),
                        d.quoteName(QStringLiteral("EField"))};
    // The title is a QVariant so that a typed null can be stored: a row with a NULL title is a
    // common definition that belongs to no single title.
    QVariantList values = {title, field};
    // cols and values grow together, and the marks are counted from values, so the three lists
    // stay equal in length: two extra pairs give four columns and four marks.
    for (const auto &c : more) {
        cols << d.quoteName(c.first);
        values << c.second;
    }
    QStringList marks;
    for (int i = 0; i < values.size(); ++i)
        marks << QStringLiteral("?");
    return exec(QStringLiteral("insert into usys_dict (") + cols.join(u',')
                    + QStringLiteral(") values (") + marks.join(u',') + u')',
                values);
}

// Only the exact row name "server" gives postgres; another name, or no data row at all (a null
// tag), gives sqlite. So gridTitle(), whose rows are named after their cases, runs on the library
// alone.
QString kindOfRow()
{
    const char *tag = QTest::currentDataTag();
    return tag && qstrcmp(tag, "server") == 0 ? QStringLiteral("postgres")
                                               : QStringLiteral("sqlite");
}

// split() on an empty text would give a list with one empty string. The empty list returned
// instead is what listConditions() compares with when no value is expected.
QStringList lines(const QString &text)
{
    return text.isEmpty() ? QStringList() : text.split(QStringLiteral("\r\n"));
}

} // namespace

// Slots with a _data twin from kinds() run once on a library and once on a server. The other twins
// list cases, some of them multiplied by the two kinds.
class TestDictLookup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void captions_data() { kinds(); }
    void captions();
    void gridTitle_data();
    void gridTitle();
    void olderDictionary();
    void fieldChoices_data() { kinds(); }
    void fieldChoices();
    void lookupScope_data() { kinds(); }
    void lookupScope();
    void lookupScopeAnswersAsTheDictionary_data() { kinds(); }
    void lookupScopeAnswersAsTheDictionary();
    void codeTableLists_data();
    void codeTableLists();
    void twoColumnList_data() { kinds(); }
    void twoColumnList();
    void listConditions_data();
    void listConditions();
    void deptFilter_data();
    void deptFilter();
    void singleFlags_data() { kinds(); }
    void singleFlags();
    void displayFormats_data();
    void displayFormats();
    void displayFormatErrors();
    void displayFormatsByFieldAndTitle();
    void statistics_data() { kinds(); }
    void statistics();

private:
    void kinds();
    // A code table "goods" (code, name, bm: the department) with the given rows.
    void makeGoods(const QList<QStringList> &rows, int codeWidth = 10);

    // Lives for one data row. The sets, sources and scopes of a test are locals of its function,
    // so they are gone before cleanup() drops the environment.
    std::unique_ptr<TestEnv> m_env;
};

void TestDictLookup::init()
{
    m_env = std::make_unique<TestEnv>();
}

void TestDictLookup::cleanup()
{
    m_env.reset();
}

// Tests with these rows go through OPEN_DICT(), which looks at the row's name and not at the kind
// column. Renaming "server" here would turn that row into a second run on the library without any
// failure to show it.
void TestDictLookup::kinds()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("library") << "sqlite";
    QTest::newRow("server") << "postgres";
}

// A fresh database with the system tables, of the kind of the data row ("server" or not).
#define OPEN_DICT()                                                                         \
    do {                                                                                    \
        TIQ_OPEN_FRESH(*m_env, kindOfRow());                                                \
        CreateSystemTables();                                                               \
    } while (false)

void TestDictLookup::makeGoods(const QList<QStringList> &rows, int codeWidth)
{
    // Only the width of code is the caller's choice, since twoColumnList() compares the padding of
    // its list with it.
    const SqlDialect &d = Db::dialect();
    QVERIFY(exec(QStringLiteral("create table goods (code ") + d.textType(codeWidth)
                 + QStringLiteral(", name ") + d.textType(20) + QStringLiteral(", bm ")
                 + d.textType(20) + u')'));
    // One transaction for the whole table: codeTableLists() puts in up to 1000 rows, and without
    // it each insert would be a commit of its own.
    Transaction t;
    QVERIFY(t.isActive());
    // value() gives an empty string past the end of a list, so a row may leave out bm, as
    // singleFlags() does.
    for (const QStringList &r : rows)
        QVERIFY(exec(QStringLiteral("insert into goods values (?, ?, ?)"),
                     {r.value(0), r.value(1), r.value(2)}));
    QVERIFY(t.commit());
}

// The look-up goes both ways, from field to caption and from caption to field, and where no row
// matches the text asked for comes back itself.
void TestDictLookup::captions()
{
    OPEN_DICT();
    QVERIFY(addDict(QStringLiteral("商品"), QStringLiteral("spmc"),
                    {{QStringLiteral("CField"), QStringLiteral("商品名称")}}));
    // A caption of blanks counts as none, so the look-up below answers with the field's own name,
    // bz.
    QVERIFY(addDict(QStringLiteral("商品"), QStringLiteral("bz"),
                    {{QStringLiteral("CField"), QStringLiteral("   ")}}));
    // A common definition as older libraries stored it: no title at all.
    QVERIFY(addDict(QVariant(QMetaType::fromType<QString>()), QStringLiteral("dh"),
                    {{QStringLiteral("CField"), QStringLiteral("电话")}}));

    QCOMPARE(GetFieldCaption(QStringLiteral("商品"), QStringLiteral("spmc")),
             QStringLiteral("商品名称"));
    QCOMPARE(GetFieldCaption(QStringLiteral("商品"), QStringLiteral("bz")), QStringLiteral("bz"));
    QCOMPARE(GetFieldCaption(QStringLiteral("商品"), QStringLiteral("none")),
             QStringLiteral("none"));
    // An empty title asks for the common definitions and finds the row whose title is NULL.
    QCOMPARE(GetFieldCaption(QString(), QStringLiteral("dh")), QStringLiteral("电话"));
    QCOMPARE(GetFieldName(QStringLiteral("商品"), QStringLiteral("商品名称")),
             QStringLiteral("spmc"));
    QCOMPARE(GetFieldName(QStringLiteral("商品"), QStringLiteral("单价")), QStringLiteral("单价"));

    // The list shows a blank caption as empty and does not put the field name in its place, as
    // GetFieldCaption() does. The untitled row dh is not part of it.
    const NameValueList list = FillCaptionList(QStringLiteral("商品"));
    QCOMPARE(list.lines(), QStringList({QStringLiteral("spmc=商品名称"), QStringLiteral("bz=")}));

    // A plain database has no dictionary: the name comes back without asking one.
    NoSystemTables = true;
    // The row is still in the table, so the answer 商品名称 would show that the dictionary had been
    // read after all.
    QCOMPARE(GetFieldCaption(QStringLiteral("商品"), QStringLiteral("spmc")),
             QStringLiteral("spmc"));
    QCOMPARE(GetFieldName(QStringLiteral("商品"), QStringLiteral("商品名称")),
             QStringLiteral("商品名称"));
}

// The rows follow the order of choice: the grid title, then the caption, then the field's name. A
// NULL or blank text passes the choice on to the next, and the chosen one is trimmed.
void TestDictLookup::gridTitle_data()
{
    QTest::addColumn<QVariant>("gridTitle");
    QTest::addColumn<QVariant>("caption");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");
    // A typed null is valid for QVariant, so the test writes a row holding NULL. The plain
    // QVariant() of "no row" is invalid, and no row is written for it.
    const QVariant null(QMetaType::fromType<QString>());
    QTest::newRow("grid title") << QVariant(" 总金额 ") << QVariant("金额") << "je" << "总金额";
    QTest::newRow("caption") << QVariant("") << QVariant(" 金额 ") << "je" << "金额";
    QTest::newRow("null grid title") << null << QVariant("金额") << "je" << "金额";
    QTest::newRow("name") << QVariant("") << QVariant("") << "je" << "je";
    QTest::newRow("blank caption") << QVariant("") << QVariant("  ") << "je" << "je";
    QTest::newRow("no row") << QVariant() << QVariant() << "je" << "je";
    // KZM is replaced by 扩展名 only where it ends the text: XKZM becomes X扩展名, while KZMX in the
    // next row stays as it is.
    QTest::newRow("KZM at the end") << null << null << "XKZM" << "X扩展名";
    QTest::newRow("KZM elsewhere") << null << null << "KZMX" << "KZMX";
    // The ending is looked for in the text that was chosen, here the caption, and not just in a
    // field name.
    QTest::newRow("caption with KZM") << null << QVariant("附件KZM") << "fj" << "附件扩展名";
}

void TestDictLookup::gridTitle()
{
    QFETCH(QVariant, gridTitle);
    QFETCH(QVariant, caption);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    OPEN_DICT();
    if (gridTitle.isValid())
        QVERIFY(addDict(QStringLiteral("商品"), field,
                        {{QStringLiteral("GridTitleCaption"), gridTitle},
                         {QStringLiteral("CField"), caption}}));
    QCOMPARE(GetGridTitleCaption(QStringLiteral("商品"), field), expected);
}

// A dictionary made by the first-use statement lacks the newer columns.
void TestDictLookup::olderDictionary()
{
    // CreateSystemTables() is left out on purpose; CreateDictTable() alone makes the table in its
    // older shape.
    QVERIFY(TestDb::openFreshLibrary(*m_env).isEmpty());
    CreateDictTable();
    QVERIFY(addDict(QStringLiteral("商品"), QStringLiteral("lb"),
                    {{QStringLiteral("IsDefine"), 1}, {QStringLiteral("Range"), "a\r\nb"}}));
    // A missing column is met in two ways. This look-up and GetFromTableInfo() raise DbError; the
    // choice list, the summary flags and the reminders further down do not raise and answer as if
    // nothing were defined.
    QVERIFY_THROWS_EXCEPTION(DbError, GetGridTitleCaption(QStringLiteral("商品"),
                                                          QStringLiteral("lb")));
    QString t1, t2, t3;
    QVERIFY_THROWS_EXCEPTION(DbError, GetFromTableInfo(QStringLiteral("商品"),
                                                       QStringLiteral("lb"), t1, t2, t3));
    TFieldChoice choice;
    // Filled beforehand, so that a text the call emptied can be told from one it never touched.
    QString text = QStringLiteral("old");
    bool opened = false;
    GetFieldChoiceList(QStringLiteral("商品"), QStringLiteral("lb"), choice, text, opened);
    QVERIFY(text.isEmpty());
    bool sum = false, avg = false, count = false;
    CountSummaryFields(QStringLiteral("商品"), sum, avg, count);
    QVERIFY(!sum && !avg && !count);
    QVERIFY(!LoadEventReminders());
    // The value list itself is still found.
    QCOMPARE(GetFieldRange(QStringLiteral("商品"), QStringLiteral("lb")), QStringLiteral("a\r\nb"));
}

void TestDictLookup::fieldChoices()
{
    OPEN_DICT();
    const QString app = QStringLiteral("商品");
    // IsDefine picks the source of the choices: 1 takes the list in Range, 2 the limits Minvalue
    // and Maxvalue, and 0, used in codeTableLists(), the values of a code table.
    QVERIFY(addDict(app, QStringLiteral("lb"),
                    {{QStringLiteral("IsDefine"), 1}, {QStringLiteral("Range"), "甲\r\n乙 "},
                     {QStringLiteral("ChooseInput"), 1}, {QStringLiteral("Radio"), 1},
                     {QStringLiteral("readonly"), 1}}));
    QVERIFY(addDict(app, QStringLiteral("sl"),
                    {{QStringLiteral("IsDefine"), 2}, {QStringLiteral("Maxvalue"), 99.5},
                     {QStringLiteral("Minvalue"), 1.5}, {QStringLiteral("Radio"), 1}}));
    // Equal limits make no range: 1 and 1 are expected back as 0 and 0.
    QVERIFY(addDict(app, QStringLiteral("zk"),
                    {{QStringLiteral("IsDefine"), 2}, {QStringLiteral("Maxvalue"), 1},
                     {QStringLiteral("Minvalue"), 1}}));
    // Flags left NULL, as a server dictionary may hold them.
    QVERIFY(addDict(app, QStringLiteral("bz"), {{QStringLiteral("IsDefine"), 1},
                                                {QStringLiteral("Range"), "x"}}));

    // One set of variables serves nearly the whole test, so a value that a call fails to reset
    // shows up as a leftover of the field before.
    TFieldChoice choice;
    QString text;
    bool opened = false;
    GetFieldChoiceList(app, QStringLiteral("lb"), choice, text, opened);
    // The list is handed over as stored, the blank after 乙 included.
    QCOMPARE(text, QStringLiteral("甲\r\n乙 "));
    QVERIFY(choice.chooseInput && choice.radio);
    QVERIFY(CurFieldReadOnly);
    // opened stays false because a list held in the dictionary row needs no query on a code table.
    QVERIFY(!opened);

    // A new choice, so that radio, raised by lb, cannot be mistaken for an answer about sl.
    choice = TFieldChoice();
    GetFieldChoiceList(app, QStringLiteral("sl"), choice, text, opened);
    QVERIFY(text.isEmpty());
    QCOMPARE(choice.maximum, 99.5);
    QCOMPARE(choice.minimum, 1.5);
    QVERIFY(!choice.radio);   // a range is never shown as radio buttons
    QVERIFY(!CurFieldReadOnly);

    // choice still holds 99.5 and 1.5 from sl, so the zeros show that this call wrote both limits.
    GetFieldChoiceList(app, QStringLiteral("zk"), choice, text, opened);
    QCOMPARE(choice.maximum, 0.0);
    QCOMPARE(choice.minimum, 0.0);

    // NULL flags read as false, and the field after a read-only one is not read-only.
    GetFieldChoiceList(app, QStringLiteral("lb"), choice, text, opened);
    QVERIFY(CurFieldReadOnly);
    // Raised by hand: if the call skipped a NULL column instead of writing false, the flag would
    // still be true below.
    choice.chooseInput = true;
    GetFieldChoiceList(app, QStringLiteral("bz"), choice, text, opened);
    QCOMPARE(text, QStringLiteral("x"));
    QVERIFY(!CurFieldReadOnly);
    QVERIFY(!CurFieldChooseGrid);
    QVERIFY(!choice.chooseInput);
    QVERIFY(!choice.radio);

    // No row: nothing listed, and no flag of the field before.
    GetFieldChoiceList(app, QStringLiteral("lb"), choice, text, opened);
    GetFieldChoiceList(app, QStringLiteral("none"), choice, text, opened);
    QVERIFY(text.isEmpty());
    QVERIFY(!CurFieldReadOnly);

    // A plain database: nothing changes.
    NoSystemTables = true;
    // For a field without a row the text was emptied; on a plain database it must not even be
    // touched.
    text = QStringLiteral("kept");
    GetFieldChoiceList(app, QStringLiteral("lb"), choice, text, opened);
    QCOMPARE(text, QStringLiteral("kept"));
}

// A form's build looks fields up through statements prepared once: each look-up still reads
// the dictionary as it is, and none keeps a statement busy (a table can be dropped meanwhile).
void TestDictLookup::lookupScope()
{
    OPEN_DICT();
    const QString app = QStringLiteral("商品");
    QVERIFY(addDict(app, QStringLiteral("lb"),
                    {{QStringLiteral("IsDefine"), 1}, {QStringLiteral("Range"), "甲"},
                     {QStringLiteral("readonly"), 1}, {QStringLiteral("CField"), "类"}}));
    // This row has no list and no read-only flag. Asked right after lb, it has to give an empty
    // text and lower the flag that lb raised.
    QVERIFY(addDict(app, QStringLiteral("bz"), {{QStringLiteral("DocFile"), 1}}));
    QVERIFY(exec(QStringLiteral("create table scratch (a integer)")));
    // Gives back the text only. Whether the field is read-only is left in CurFieldReadOnly, which
    // the checks read right after the call, before another look-up overwrites it.
    const auto choices = [&app](const QString &field) {
        TFieldChoice choice;
        QString text;
        bool opened = false;
        GetFieldChoiceList(app, field, choice, text, opened);
        return text;
    };
    {
        // The scope ends with this block, so the last check of the test runs outside it and shows
        // that plain look-ups work again afterwards.
        const DictLookupScope scope;
        QCOMPARE(choices(QStringLiteral("lb")), QStringLiteral("甲"));
        QVERIFY(CurFieldReadOnly);
        QCOMPARE(choices(QStringLiteral("bz")), QString());
        QVERIFY(!CurFieldReadOnly);
        QCOMPARE(GetFieldCaption(app, QStringLiteral("lb")), QStringLiteral("类"));
        // The row has no GridTitleCaption, so the caption stands in for it, as it does outside a
        // scope.
        QCOMPARE(GetGridTitleCaption(app, QStringLiteral("lb")), QStringLiteral("类"));
        QVERIFY(IsDocFileField(app, QStringLiteral("bz")));
        QVERIFY(!IsDocFileField(app, QStringLiteral("lb")));
        {
            // Scopes may be nested: the end of this one must leave the outer one working, which
            // the look-ups after it show.
            const DictLookupScope inner;
            QCOMPARE(choices(QStringLiteral("lb")), QStringLiteral("甲"));
        }
        // SQLite refuses to drop a table while a select on the same connection is still being
        // stepped through, so this fails if a look-up leaves its statement open after reading the
        // row.
        QVERIFY(exec(QStringLiteral("drop table scratch")));
        // The rows change while the scope is alive. A scope that kept answers and not just
        // statements would go on saying 甲 and 类 below.
        QVERIFY(exec(QStringLiteral("update usys_dict set Range = ?, CField = ? where EField = ?"),
                     {QStringLiteral("乙"), QStringLiteral("类别"), QStringLiteral("lb")}));
        QCOMPARE(choices(QStringLiteral("lb")), QStringLiteral("乙"));
        QCOMPARE(GetFieldCaption(app, QStringLiteral("lb")), QStringLiteral("类别"));
        QCOMPARE(choices(QStringLiteral("none")), QString());
    }
    QCOMPARE(choices(QStringLiteral("lb")), QStringLiteral("乙"));
}

// Within a form's build the fields a title's rows do not name are answered without a
// statement: every look-up answers as it does outside the scope, whatever the letter case,
// blanks or title under which the row is stored, and with other titles looked up between.
void TestDictLookup::lookupScopeAnswersAsTheDictionary()
{
    OPEN_DICT();
    const QString app = QStringLiteral("商品");
    const QVariant noTitle(QMetaType::fromType<QString>());
    // All these flags are on and the texts filled, so a row wrongly passed over inside the scope
    // changes its answer line in several places at once.
    const Row flags = {{QStringLiteral("IsDefine"), 1},     {QStringLiteral("Range"), "甲"},
                       {QStringLiteral("readonly"), 1},     {QStringLiteral("DocFile"), 1},
                       {QStringLiteral("choosewindow"), 1}, {QStringLiteral("CField"), "题"},
                       {QStringLiteral("GridTitleCaption"), "列"}};
    // Stored forms that a comparison in memory could take differently from the database: small
    // letters, capitals, trailing blanks, Chinese, a NULL title, an empty title and a row under
    // another title.
    QVERIFY(addDict(app, QStringLiteral("lb"), flags));
    QVERIFY(addDict(app, QStringLiteral("GG"), flags));
    QVERIFY(addDict(app, QStringLiteral("dw  "), flags));
    QVERIFY(addDict(app, QStringLiteral("数量"), flags));
    QVERIFY(addDict(noTitle, QStringLiteral("dh"), flags));
    QVERIFY(addDict(QString(""), QStringLiteral("cz"), flags));
    QVERIFY(addDict(QStringLiteral("别的"), QStringLiteral("qt"), flags));
    QVERIFY(addDict(app, QStringLiteral("gys"),
                    {{QStringLiteral("FromTable"), "goods"},
                     {QStringLiteral("FromFieldName"), "name"}}));
    // Some pairs name a row exactly, some differ from it by letter case or blanks, some have the
    // wrong title or no row. No expected value is written here, as the database's own answer
    // outside the scope is the measure.
    const QList<std::pair<QString, QString>> asked = {
        {app, QStringLiteral("lb")},       {app, QStringLiteral("LB")},
        {app, QStringLiteral("gg")},       {app, QStringLiteral("GG")},
        {app, QStringLiteral("dw")},       {app, QStringLiteral("dw  ")},
        {app, QStringLiteral("数量")},     {app, QStringLiteral("none")},
        {app, QStringLiteral("dh")},       {app, QStringLiteral("qt")},
        {QString(), QStringLiteral("dh")}, {QString(), QStringLiteral("cz")},
        {QString(), QStringLiteral("lb")}, {QStringLiteral("别的"), QStringLiteral("qt")},
        {QStringLiteral("无此"), QStringLiteral("lb")}};
    // Turns the answers to all pairs and titles into lines of text, so that a run inside the scope
    // can be compared with one outside as two plain lists.
    const auto answers = [&asked, &app] {
        QStringList out;
        for (const auto &[title, field] : asked) {
            TFieldChoice choice;
            QString text;
            bool opened = false;
            GetFieldChoiceList(title, field, choice, text, opened);
            // The texts go in with one arg() call, which fills %1 to %5 together, so a % sign
            // inside a value is not taken for a place to fill. The four flags then take %6 to %9
            // in turn.
            out << QStringLiteral("%1/%2: %3 %4 %5 %6 %7 %8 %9")
                       .arg(title, field, text, GetFieldCaption(title, field),
                            GetGridTitleCaption(title, field))
                       .arg(CurFieldReadOnly)
                       .arg(IsDocFileField(title, field))
                       .arg(GetChooseWindow(title, field))
                       .arg(IsDictField(title, field));
        }
        // The look-ups of a whole title: one without any row answers nothing in the scope
        // without asking.
        const QStringList titles = {app, QString(), QStringLiteral("别的"), QStringLiteral("无此")};
        // Whole-title look-ups on a title with many rows, the empty title, a title with one row
        // and a title with none.
        for (const QString &title : titles) {
            QStringList codes;
            for (const CodeTableField &f : CodeTableFields(title))
                codes << f.fromTable + u'.' + f.field;
            out << title + QStringLiteral(": ") + ValueListRanges(title).join(u'|')
                       + QStringLiteral(" / ") + codes.join(u'|');
        }
        return out;
    };
    // Taken before the scope exists. The four checks after it make sure that the final comparison
    // is not one between two lists of empty answers.
    const QStringList outside = answers();
    QVERIFY(outside.first().endsWith(QStringLiteral("甲 题 列 1 1 1 1")));
    // Entry 7 is the field "none": an empty text, which leaves two blanks in a row, its own name
    // as caption and as grid title, and four flags off.
    QVERIFY(outside.at(7).endsWith(QStringLiteral("  none none 0 0 0 0")));
    // The four lists belong to lb, GG, dw and 数量; rows without a title are not counted in. gys
    // alone names a code table.
    QVERIFY(outside.contains(app + QStringLiteral(": 甲|甲|甲|甲 / goods.gys")));
    QVERIFY(outside.contains(QStringLiteral("无此:  / ")));
    // Declared here so that answers() in the next line runs inside the scope.
    const DictLookupScope scope;
    QCOMPARE(answers(), outside);
}

// distinct is the number of different codes in the table. The line 列表选择... counts towards the
// limit: 3 codes give 4 lines with it, and 500 codes give 120 lines, of which 119 are codes.
void TestDictLookup::codeTableLists_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("distinct");
    QTest::addColumn<bool>("chooseGrid");
    QTest::addColumn<QStringList>("expectedHead");
    QTest::addColumn<int>("expectedLines");
    const QStringList kinds = {QStringLiteral("sqlite"), QStringLiteral("postgres")};
    for (const QString &k : kinds) {
        // Names such as "server few" are not the exact name that kindOfRow() looks for, so this
        // test fetches the kind from its column and opens the database itself.
        const QByteArray tag = k == u"sqlite" ? "library " : "server ";
        QTest::addRow("%sfew", tag.constData()) << k << 3 << false << QStringList({"v000", "v001", "v002"})
                                    << 3;
        QTest::addRow("%sfew, list window", tag.constData())
            << k << 3 << true << QStringList({"列表选择...", "v000", "v001"}) << 4;
        QTest::addRow("%s500", tag.constData()) << k << 500 << false << QStringList({"v000"}) << 120;
        QTest::addRow("%s500, list window", tag.constData())
            << k << 500 << true << QStringList({"列表选择...", "v000"}) << 120;
    }
}

// Values of a code table: each once, at most 120 lines.
void TestDictLookup::codeTableLists()
{
    QFETCH(QString, kind);
    QFETCH(int, distinct);
    QFETCH(bool, chooseGrid);
    QFETCH(QStringList, expectedHead);
    QFETCH(int, expectedLines);
    TIQ_OPEN_FRESH(*m_env, kind);
    CreateSystemTables();
    QList<QStringList> rows;
    // 500 values make 1000 rows. The numbers are filled with zeros to three places (v000 to v499),
    // so sorting them as text keeps the order of the numbers.
    for (int i = 0; i < distinct; ++i) {
        const QString v = QStringLiteral("v%1").arg(i, 3, 10, QLatin1Char('0'));
        // The second row of each pair differs by two trailing blanks only, which must not make a
        // line of its own in the list.
        rows << QStringList{v, v} << QStringList{v + QStringLiteral("  "), v};   // repeated
    }
    makeGoods(rows);
    // The blanks around goods must not keep the table from being found, and a FromTableSQL that is
    // a whole select without a where must not keep any value out.
    QVERIFY(addDict(QStringLiteral("进货"), QStringLiteral("spbh"),
                    {{QStringLiteral("IsDefine"), 0}, {QStringLiteral("FromTable"), " goods "},
                     {QStringLiteral("FromFieldName"), "code"},
                     {QStringLiteral("FromTableSQL"), "select * from goods order by code"},
                     {QStringLiteral("choosegrid"), chooseGrid ? 1 : 0}}));
    TFieldChoice choice;
    QString text;
    bool opened = false;
    GetFieldChoiceList(QStringLiteral("进货"), QStringLiteral("spbh"), choice, text, opened);
    QVERIFY(opened);
    QCOMPARE(CurFieldChooseGrid, chooseGrid);
    const QStringList got = lines(text);
    QCOMPARE(got.size(), expectedLines);
    QCOMPARE(got.mid(0, expectedHead.size()), expectedHead);
    // A set drops repeats, so equal sizes mean that no line occurs twice.
    QCOMPARE(QSet<QString>(got.begin(), got.end()).size(), got.size());
}

void TestDictLookup::twoColumnList()
{
    OPEN_DICT();
    // A1 stands here twice with different names. One line for each code is expected, with the name
    // from the first row and the blanks around it cut off.
    makeGoods({{"A1", " 雨伞 "}, {"B22", "钥匙扣"}, {"A1", "别的"}}, 6);
    CurFilterSQL.clear();
    bool opened = false;
    QString text;
    GetValueList(QStringLiteral("code, name"), QStringLiteral("goods"), opened, text);
    QVERIFY(opened);
    // The declared width where the database keeps one, else the longest code listed.
    const int width = Db::shared().kind() == Db::Kind::Library ? 6 : 3;
    // With a width of 6 the first line is A1, four blanks, the bar and the name; with a width of
    // 3, the length of B22, there is only one blank.
    QCOMPARE(lines(text), QStringList({PadRight("A1", width) + "|雨伞",
                                       PadRight("B22", width) + "|钥匙扣"}));

    // Widths count GBK bytes: a Chinese code pads to fewer characters.
    QVERIFY(exec(QStringLiteral("delete from goods")));
    QVERIFY(exec(QStringLiteral("insert into goods values ('伞', 'x', '')")));
    // The columns are given here without a blank after the comma, above with one; both forms are
    // taken.
    GetValueList(QStringLiteral("code,name"), QStringLiteral("goods"), opened, text);
    // 伞 takes two bytes in GBK, so a width of 6 adds four blanks, and where the longest code sets
    // the width nothing is added.
    QCOMPARE(Gbk::byteLength(text.section(u'|', 0, 0)),
             Db::shared().kind() == Db::Kind::Library ? 6 : 2);
}

// The conditions work on three rows: A1 and C1 belong to 总店, B1 to the other department. What a
// condition lets through therefore shows in the codes alone.
void TestDictLookup::listConditions_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QStringList>("expected");
    const QStringList all = {"A1", "B1", "C1"};
    for (const QString k : {QStringLiteral("sqlite"), QStringLiteral("postgres")}) {
        const QByteArray tag = k == u"sqlite" ? "library " : "server ";
        QTest::addRow("%snone", tag.constData()) << k << 3 << "" << "" << all;
        // Of a whole select only the where part counts; it leaves the one row named 甲.
        QTest::addRow("%splain where", tag.constData())
            << k << 3 << "" << "select * from goods where name='甲'" << QStringList({"A1"});
        // :HostAppId is replaced by CurAppID inside the quotes. With 42 the condition becomes
        // name='42', which only C1 meets, as its name is 42.
        QTest::addRow("%sapplication id", tag.constData())
            << k << 3 << "" << "where name=':HostAppId'" << QStringList({"C1"});
        // DeptId is no column of the table: it is replaced by the user's group as a quoted value.
        // The group has an apostrophe, so without doubling it the statement would break.
        QTest::addRow("%sdepartment", tag.constData())
            << k << 2 << "O'Neil店" << "select code from goods where bm=DeptId Order by code"
            << QStringList({"B1"});
        // At level 1 a condition that names the department is dropped, whatever its letter case,
        // and the three codes are listed.
        QTest::addRow("%smanager sees all", tag.constData())
            << k << 1 << "O'Neil店" << "where bm=DEPTID" << all;
        // A condition that the database rejects is given up and the list comes unfiltered.
        QTest::addRow("%sfailing condition dropped", tag.constData())
            << k << 3 << "" << "where nosuchcolumn=1" << all;
        // The same mistake in a condition on the department gives an empty list. Dropping it here
        // would show the user the rows of other departments.
        QTest::addRow("%sfailing department condition", tag.constData())
            << k << 3 << "O'Neil店" << "where nosuchcolumn=deptid" << QStringList();
    }
}

void TestDictLookup::listConditions()
{
    QFETCH(QString, kind);
    QFETCH(int, level);
    QFETCH(QString, group);
    QFETCH(QString, condition);
    QFETCH(QStringList, expected);
    TIQ_OPEN_FRESH(*m_env, kind);
    CreateSystemTables();
    makeGoods({{"A1", "甲", "总店"}, {"B1", "乙", "O'Neil店"}, {"C1", "42", "总店"}});
    QVERIFY(addDict(QStringLiteral("进货"), QStringLiteral("spbh"),
                    {{QStringLiteral("IsDefine"), 0}, {QStringLiteral("FromTable"), "goods"},
                     {QStringLiteral("FromFieldName"), "code"},
                     {QStringLiteral("FromTableSQL"), condition}}));
    // Set before the look-up, because the condition is built from these globals during the call.
    CurUserLevel = level;
    CurUserGroup = group;
    CurAppID = QStringLiteral("42");
    TFieldChoice choice;
    QString text;
    bool opened = false;
    GetFieldChoiceList(QStringLiteral("进货"), QStringLiteral("spbh"), choice, text, opened);
    QStringList got = lines(text);
    // Sorted, as the test is about which codes come and not about their order.
    got.sort();
    QCOMPARE(got, expected);
}

// This test opens no database: AddDeptFilter() works on text alone and takes the level and the
// group from the globals.
void TestDictLookup::deptFilter_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << 2 << "一部" << "   " << "";
    // At levels 0 and 1 a condition that names deptid goes away whole, the x=1 beside it included.
    // Without deptid, as in the third of these rows, it stays and is only trimmed.
    QTest::newRow("level 0") << 0 << "一部" << "where DeptId=deptid" << "";
    QTest::newRow("level 1") << 1 << "一部" << "where x=1 and DEPTID='a'" << "";
    QTest::newRow("level 1 other") << 1 << "一部" << " where x=1 " << "where x=1";
    // Three steps in one row: what stands before the where is cut, what starts at Order by is cut,
    // and both spellings of deptid become '一部'.
    QTest::newRow("level 2 whole")
        << 2 << "一部" << "select * from t where bm=deptid and b=DeptID Order by a"
        << "where bm='一部' and b='一部'";
    // The doubled apostrophe keeps the SQL literal whole; a single one would end it after the O.
    QTest::newRow("apostrophe") << 3 << "O'Neil" << "where bm=deptid"
                                << "where bm='O''Neil'";
    // A condition without a where is kept from its start and gets none added.
    QTest::newRow("no where") << 3 << "一部" << "bm=deptid" << "bm='一部'";
    // With Order by at the very start nothing is left of the condition.
    QTest::newRow("Order by first") << 3 << "一部" << "Order by a" << "";
}

void TestDictLookup::deptFilter()
{
    QFETCH(int, level);
    QFETCH(QString, group);
    QFETCH(QString, condition);
    QFETCH(QString, expected);
    CurUserLevel = level;
    CurUserGroup = group;
    QCOMPARE(AddDeptFilter(condition), expected);
}

void TestDictLookup::singleFlags()
{
    OPEN_DICT();
    const QString app = QStringLiteral("O'Neil的表");
    // The outer blanks show who trims what. GetFieldRange() cuts the ends of the list but keeps
    // the line break inside; GetFromTableInfo() trims the column and the condition and returns the
    // table name as stored, "goods " with its blank.
    QVERIFY(addDict(app, QStringLiteral("fj"),
                    {{QStringLiteral("DocFile"), 1}, {QStringLiteral("choosewindow"), 1},
                     {QStringLiteral("Range"), " 一\r\n二 "}, {QStringLiteral("IsDefine"), 0},
                     {QStringLiteral("FromTable"), "goods "},
                     {QStringLiteral("FromFieldName"), " code "},
                     {QStringLiteral("FromTableSQL"), " where x=1 "}}));
    // A second row for the same field: GetFieldRange() answers from the first alone, while
    // GetRangeText() joins both.
    QVERIFY(addDict(app, QStringLiteral("fj"), {{QStringLiteral("Range"), "三"}}));
    // A row in which nothing is set has to answer the flag look-ups just as a field without a row
    // does.
    QVERIFY(addDict(app, QStringLiteral("bz"), {}));

    QVERIFY(IsDocFileField(app, QStringLiteral("fj")));
    QVERIFY(!IsDocFileField(app, QStringLiteral("bz")));
    QVERIFY(!IsDocFileField(app, QStringLiteral("none")));
    QVERIFY(GetChooseWindow(app, QStringLiteral("fj")));
    QVERIFY(!GetChooseWindow(app, QStringLiteral("bz")));
    QCOMPARE(GetFieldRange(app, QStringLiteral("fj")), QStringLiteral("一\r\n二"));
    QCOMPARE(GetFieldRange(app, QStringLiteral("none")), QString());
    // Every row of the field, the title with its apostrophe taken as a value.
    QCOMPARE(GetRangeText(app, QStringLiteral("fj")), QStringLiteral("一\r\n二\r\n三"));

    QString table, column, condition;
    GetFromTableInfo(app, QStringLiteral("fj"), table, column, condition);
    QCOMPARE(table, QStringLiteral("goods "));
    QCOMPARE(column, QStringLiteral("code"));
    QCOMPARE(condition, QStringLiteral("where x=1"));
    // The three strings still hold the answers for fj, so empty ones show that the call cleared
    // them.
    GetFromTableInfo(app, QStringLiteral("bz"), table, column, condition);
    QVERIFY(table.isEmpty() && column.isEmpty() && condition.isEmpty());

    QVERIFY(HasValueLists(app));
    QVERIFY(HasCodeTables(app));
    QVERIFY(!HasValueLists(QStringLiteral("别的")));
    QVERIFY(!HasCodeTables(QStringLiteral("别的")));

    makeGoods({{"A1", "甲"}, {"B1", "乙"}});
    std::unique_ptr<DataSet> query;
    // query starts out null. The first call makes the set, the second one uses it again, as the
    // comparison of pointers below shows, so a pointer taken from it stays good across look-ups.
    OpenLookupQuery(query, QStringLiteral("goods"), QStringLiteral("code"), QStringLiteral("B1"));
    QVERIFY(query);
    QCOMPARE(query->recordCount(), 1);
    QCOMPARE(query->fieldByName(QStringLiteral("name"))->asString(), QStringLiteral("乙"));
    DataSet *same = query.get();
    // The value is looked for as plain text. Were it pasted into the statement, its "or" part
    // would be true for both rows and the count would be 2 instead of 0.
    OpenLookupQuery(query, QStringLiteral("goods"), QStringLiteral("code"), QStringLiteral("x' or '1'='1"));
    QCOMPARE(query.get(), same);
    QCOMPARE(query->recordCount(), 0);

    // Widths depend on the fonts of the machine, so only their order is checked: four characters
    // are wider than the first two of them.
    QVERIFY(TextWidthOf(QStringLiteral("商品名称"), QFont()) > TextWidthOf(QStringLiteral("商品"), QFont()));
}

// format is a sample number as the dictionary stores it. Its digits become # in the mask, a
// currency sign keeps its side, and digit adds that many zeros after a point, except with the
// samples noted below.
void TestDictLookup::displayFormats_data()
{
    QTest::addColumn<QVariant>("format");
    QTest::addColumn<QVariant>("digit");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("shown");   // 1234567.891 through it
    QTest::newRow("123,456,789") << QVariant("123,456,789") << QVariant("2") << "###,###,###.00"
                                 << "1,234,567.89";
    QTest::newRow("$123,456,789") << QVariant("$123,456,789") << QVariant("1")
                                  << "$###,###,###.0" << "$1,234,567.9";
    QTest::newRow("123,456,789$") << QVariant("123,456,789$") << QVariant("2")
                                  << "###,###,###.00$" << "1,234,567.89$";
    // With this sample the digits have no effect: 2 are asked for, yet the mask has no decimals
    // and the value is rounded to 1,234,568. The two samples with ￥ in front behave the same.
    QTest::newRow("$12,34,56,789") << QVariant("$12,34,56,789") << QVariant("2")
                                   << "$##,##,##,###" << "$1,234,568";
    QTest::newRow("12,34,56,789$") << QVariant("12,34,56,789$") << QVariant("2")
                                   << "##,##,##,###.00$" << "1,234,567.89$";
    QTest::newRow("￥123,456,789") << QVariant("￥123,456,789") << QVariant("2")
                                  << "￥###,###,###" << "￥1,234,568";
    // The decimals go between the number and a sign at its end, so the sign stays last.
    QTest::newRow("123,456,789￥") << QVariant("123,456,789￥") << QVariant("3")
                                  << "###,###,###.000￥" << "1,234,567.891￥";
    QTest::newRow("￥12,34,56,789") << QVariant("￥12,34,56,789") << QVariant("2")
                                   << "￥##,##,##,###" << "￥1,234,568";
    QTest::newRow("12,34,56,789￥") << QVariant("12,34,56,789￥") << QVariant("2")
                                   << "##,##,##,###.00￥" << "1,234,567.89￥";
    // The places of the commas do not reach the screen: a mask with groups of two still shows the
    // value in groups of three, 1,234,567.89.
    QTest::newRow("12,34,56,789") << QVariant("12,34,56,789") << QVariant("2")
                                  << "##,##,##,###.00" << "1,234,567.89";
    // Digits without a format give a mask without grouping, here # and three zeros.
    QTest::newRow("empty, 3 digits") << QVariant(" ") << QVariant("3") << "#.000"
                                     << "1234567.891";
    // Nothing asked: the value shows as stored, not rounded to whole yuan; an explicit 0
    // digits still asks for whole numbers.
    QTest::newRow("empty, no digits") << QVariant() << QVariant() << "" << "1234567.891";
    QTest::newRow("blank, blank digits") << QVariant(" ") << QVariant(" ") << ""
                                         << "1234567.891";
    QTest::newRow("empty, 0 digits") << QVariant() << QVariant("0") << "#" << "1234568";
    // Only the known samples are turned into a mask. For another format the digits are not used
    // either, and the value shows as stored.
    QTest::newRow("unknown format") << QVariant("0.0") << QVariant("2") << "" << "1234567.891";
}

void TestDictLookup::displayFormats()
{
    QFETCH(QVariant, format);
    QFETCH(QVariant, digit);
    QFETCH(QString, expected);
    QFETCH(QString, shown);
    // Opens the library directly, since autoincrement in the create statement below is SQLite's
    // own syntax.
    QVERIFY(TestDb::openFreshLibrary(*m_env).isEmpty());
    CreateSystemTables();
    // The columns stand for the cases: je has the format under test, sl and ys an empty dictionary
    // row, mc is text with digits asked for, and dj and id have no row.
    QVERIFY(exec(QStringLiteral("create table sales (id integer primary key autoincrement, "
                                "je float, sl integer, mc varchar(10), dj float, ys money)")));
    QVERIFY(exec(QStringLiteral("insert into sales (je, sl, mc, dj, ys) values (1234567.891, 3, "
                                "'x', 2.5, 120.5)")));
    QVERIFY(addDict(QStringLiteral("销售"), QStringLiteral("je"),
                    {{QStringLiteral("DisplayFormat"), format}, {QStringLiteral("Digit"), digit}}));
    QVERIFY(addDict(QStringLiteral("销售"), QStringLiteral("sl"), {}));
    QVERIFY(addDict(QStringLiteral("销售"), QStringLiteral("ys"), {}));
    QVERIFY(addDict(QStringLiteral("销售"), QStringLiteral("mc"),
                    {{QStringLiteral("Digit"), "2"}}));
    DataSet ds(Db::shared());
    ds.setSql(QStringLiteral("select * from sales"));
    ds.open();
    ds.fieldByName(QStringLiteral("dj"))->setDisplayFormat(QStringLiteral("0.00"));
    // Declared after the set, so it is destroyed first and does not outlive the set it points to.
    DataSource source(&ds);
    ApplyDisplayFormats(&source, QStringLiteral("销售"));
    QCOMPARE(ds.fieldByName(QStringLiteral("je"))->DisplayFormat(), expected);
    QCOMPARE(ds.fieldByName(QStringLiteral("je"))->displayText(), shown);
    QCOMPARE(ds.fieldByName(QStringLiteral("sl"))->DisplayFormat(), QString());
    QCOMPARE(ds.fieldByName(QStringLiteral("sl"))->displayText(), QStringLiteral("3"));
    // A money column with an empty row keeps its two decimals.
    QCOMPARE(ds.fieldByName(QStringLiteral("ys"))->displayText(), QStringLiteral("￥120.50"));
    QCOMPARE(ds.fieldByName(QStringLiteral("mc"))->DisplayFormat(), QString());   // text
    // No dictionary row: the field keeps its own format (no rounding to whole yuan).
    QCOMPARE(ds.fieldByName(QStringLiteral("dj"))->DisplayFormat(), QStringLiteral("0.00"));
    QCOMPARE(ds.fieldByName(QStringLiteral("id"))->DisplayFormat(), QString());   // identity
}

void TestDictLookup::displayFormatErrors()
{
    QVERIFY(TestDb::openFreshLibrary(*m_env).isEmpty());
    CreateSystemTables();
    // The table stays empty, as the formats depend on the columns and not on the data.
    QVERIFY(exec(QStringLiteral("create table sales (je float)")));
    // x is no number and has to be reported. Read as 0 it would give the mask # and quietly round
    // the amounts to whole ones.
    QVERIFY(addDict(QStringLiteral("销售"), QStringLiteral("je"),
                    {{QStringLiteral("Digit"), "x"}}));
    DataSet ds(Db::shared());
    ds.setSql(QStringLiteral("select * from sales"));
    ds.open();
    DataSource source(&ds);
    QVERIFY_THROWS_EXCEPTION(ConversionError, ApplyDisplayFormats(&source, QStringLiteral("销售")));
    ApplyDisplayFormats(nullptr, QStringLiteral("销售"));   // no source: nothing to do
}

void TestDictLookup::displayFormatsByFieldAndTitle()
{
    QVERIFY(TestDb::openFreshLibrary(*m_env).isEmpty());
    CreateSystemTables();
    QVERIFY(exec(QStringLiteral("create table sales (je float, dj float, sl float)")));
    // The dictionary names a field in another letter case; another application's row for a
    // field of the same name does not count.
    QVERIFY(addDict(QStringLiteral("销售"), QStringLiteral("JE"),
                    {{QStringLiteral("Digit"), "3"}}));
    // If the title were left out of the match, this row would turn the format of dj into #.0
    // instead of leaving 0.00.
    QVERIFY(addDict(QStringLiteral("采购"), QStringLiteral("dj"),
                    {{QStringLiteral("Digit"), "1"}}));
    QVERIFY(addDict(QStringLiteral("销售"), QStringLiteral("sl"), {}));
    DataSet ds(Db::shared());
    ds.setSql(QStringLiteral("select * from sales"));
    ds.open();
    ds.fieldByName(QStringLiteral("dj"))->setDisplayFormat(QStringLiteral("0.00"));
    DataSource source(&ds);
    ApplyDisplayFormats(&source, QStringLiteral("销售"));
    // The row says JE and the column is je, yet its 3 digits arrive; without a format they give #
    // and three zeros.
    QCOMPARE(ds.fieldByName(QStringLiteral("je"))->DisplayFormat(), QStringLiteral("#.000"));
    QCOMPARE(ds.fieldByName(QStringLiteral("dj"))->DisplayFormat(), QStringLiteral("0.00"));
    QCOMPARE(ds.fieldByName(QStringLiteral("sl"))->DisplayFormat(), QString());
}

void TestDictLookup::statistics()
{
    OPEN_DICT();
    const QString app = QStringLiteral("销售");
    const QString date = QStringLiteral("日期时间");
    // A flag of 0, as fvtCount here, and a flag left out, as fvtAvg in the next row, both read as
    // off.
    QVERIFY(addDict(app, QStringLiteral("je"),
                    {{QStringLiteral("CField"), "金额"}, {QStringLiteral("CountFlag"), 1},
                     {QStringLiteral("fvtSum"), 1}, {QStringLiteral("fvtAvg"), 1},
                     {QStringLiteral("fvtCount"), 0}}));
    // The trailing blank in the name matters: GetSummaryFlags() gives the field back as "sl",
    // GetCountFields() as stored, "sl ".
    QVERIFY(addDict(app, QStringLiteral("sl "),
                    {{QStringLiteral("CField"), "数量"}, {QStringLiteral("CountFlag"), 1},
                     {QStringLiteral("fvtSum"), 1}, {QStringLiteral("fvtCount"), 1}}));
    QVERIFY(addDict(app, QStringLiteral("rq"),
                    {{QStringLiteral("CField"), "日期"}, {QStringLiteral("CountFlag"), 1},
                     {QStringLiteral("Type"), date}, {QStringLiteral("Range"), "0-10"}}));
    // A date field with an empty Range. GetCountFields() lists it like the others, but
    // GetDateCountFields() leaves it out and returns rq alone.
    QVERIFY(addDict(app, QStringLiteral("rq2"),
                    {{QStringLiteral("CountFlag"), 1}, {QStringLiteral("Type"), date},
                     {QStringLiteral("Range"), ""}}));
    // CountFlag is 0, so bz must be missing from the names below.
    QVERIFY(addDict(app, QStringLiteral("bz"), {{QStringLiteral("CountFlag"), 0}}));
    // This title has a row but no flag that is on, so its false answers do not come merely from an
    // unknown title.
    QVERIFY(addDict(QStringLiteral("其他"), QStringLiteral("x"),
                    {{QStringLiteral("fvtAvg"), 0}}));

    QStringList sums, avgs, counts;
    GetSummaryFlags(app, sums, avgs, counts);
    QCOMPARE(sums, QStringList({"je", "sl"}));
    QCOMPARE(avgs, QStringList({"je"}));
    QCOMPARE(counts, QStringList({"sl"}));

    bool sum = false, avg = false, count = false;
    CountSummaryFields(app, sum, avg, count);
    QVERIFY(sum && avg && count);
    // The three are still true from the call before, so false shows that the call wrote each of
    // them.
    CountSummaryFields(QStringLiteral("其他"), sum, avg, count);
    QVERIFY(!sum && !avg && !count);

    QVERIFY(CountCountFields(app));
    QVERIFY(!CountCountFields(QStringLiteral("其他")));
    QString captions, names;
    GetCountFields(app, captions, names);
    QCOMPARE(lines(names), QStringList({"je", "sl ", "rq", "rq2"}));
    // Only the first three captions are compared: rq2 has no CField, and what stands in its place
    // is left open here.
    QCOMPARE(lines(captions).mid(0, 3), QStringList({"金额", "数量", "日期"}));
    // names still holds the four fields from above. The result has to replace them, with no line
    // break after the single name.
    GetDateCountFields(app, names);
    QCOMPARE(names, QStringLiteral("rq"));

    // Reminders count only for applications the user may open.
    QVERIFY(exec(QStringLiteral("insert into usys_system (AppTitle, Flag) values (?, '0')"),
                 {app}));
    QVERIFY(addDict(app, QStringLiteral("sr"), {{QStringLiteral("Event"), 1}}));
    // The reminder and the application are in the database for both checks. Only this list changes
    // between them, so it alone turns the answer from false to true.
    SharedAppList = QStringList({QStringLiteral("其他")});
    QVERIFY(!LoadEventReminders());
    SharedAppList << app;
    QVERIFY(LoadEventReminders());
}

// Not the guiless main: singleFlags() measures text with a QFont, and fonts need a
// QGuiApplication.
QTEST_MAIN(TestDictLookup)
#include "tst_dictlookup.moc"
