/*
 * Exercises the find and replace dialogs, the matching and expression functions behind them, and
 * the grid window commands that open them, each against a freshly opened database. A dialog test
 * fills the table "words", opens m_ds over it, builds a dialog on that set, fills the controls by
 * object name and calls the click handlers directly. It then compares the current record, the
 * stored rows and the messages shown. Answers to message boxes are queued on the environment's
 * message recorder before the call that raises them. Tests with a _data partner run once for each
 * of its rows, with init and cleanup around each run.
 */
#include "core/Globals.h"
#include "core/GridExtension.h"
#include "core/GridWindowApi.h"
#include "core/SystemTables.h"
#include "grid/GridInstall.h"
#include "grid/Locate.h"
#include "grid/Query.h"
#include "grid/Replace.h"
#include "grid/browseFieldList.h"
#include "grid/dbgrid.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "support/AppFixture.h"
#include "support/ModalScript.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"
#include "support/UserFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>

#include <memory>

using TestDb::exec;

namespace {

// Gives null when no descendant of type T has that object name. Apart from the items lambda near
// the end, callers use the result at once, so the names and widget classes here have to follow
// those of the dialogs.
template <typename T>
T *child(QObject *w, const char *name)
{
    return w->findChild<T *>(QLatin1String(name));
}

QString code(DataSet &ds) { return ds.fieldByName(QStringLiteral("code"))->asString(); }

// Moves the set: it ends past the last record, so a test that cares about the current record
// checks that first. A null value comes out as an empty string, the same as an empty text.
QStringList column(DataSet &ds, const QString &field)
{
    QStringList out;
    ds.first();
    while (!ds.eof()) {
        out << ds.fieldByName(field)->asString();
        ds.next();
    }
    return out;
}

// A caption the box does not offer gives index -1, which clears the selection and fails the check
// with the caption as its message. The check returns from this helper only, so the calling test
// carries on.
void setField(QDialog *d, const QString &caption)
{
    auto *box = child<QComboBox>(d, "ComboBox1");
    box->setCurrentIndex(box->findText(caption));
    QVERIFY2(box->currentIndex() >= 0, qPrintable(caption));
}

} // namespace

class TestFindReplace : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void locateMatches_data();
    void locateMatches();
    void locateDialog();
    void replacePartial();
    void replaceChecks();
    void replaceAllStopsAtRefusal_data();
    void replaceAllStopsAtRefusal();
    void replaceAllStraight_data();
    void replaceAllStraight();
    void expressions_data();
    void expressions();
    void fieldMode();
    void gridWiring();
    void attachmentExtensionNotOffered();

private:
    std::unique_ptr<TestEnv> m_env;
    // Declared after m_env so that it is also destroyed before it: the data set uses the
    // connection of the environment. A test that swaps the environment does so before makeWords
    // creates the set.
    std::unique_ptr<DataSet> m_ds;
    // Rows of (code, name, a, b) in code order, over table "words".
    void makeWords(const QList<QVariantList> &rows, const QString &nameType = "text:40");
};

// Qt Test calls this before each test and each data row, and does not run the test body if a check
// here fails. openFresh reports by text, where empty means success.
void TestFindReplace::init()
{
    m_env = std::make_unique<TestEnv>();
    const QString error = TestDb::openFresh(*m_env, QStringLiteral("sqlite"));
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

// Runs after failed tests too, so it removes a grid window left open by a test that returned
// early. Tests that delete the window themselves rely on frmDBGrid no longer pointing at it by
// now.
void TestFindReplace::cleanup()
{
    if (auto *w = dynamic_cast<TfrmDBGrid *>(frmDBGrid)) {
        w->close();
        delete w;
    }
    // Objects handed to deleteLater are destroyed here, while the data set and the environment
    // still exist; otherwise they could outlive what they refer to.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_ds.reset();
    m_env.reset();
}

// The rows go in before the set is opened, so the set holds them from the start and stands on the
// first code. nameType lets a test declare a size for "name" when the length check matters.
void TestFindReplace::makeWords(const QList<QVariantList> &rows, const QString &nameType)
{
    QVERIFY(AppFixture::makeApp(QStringLiteral("词语"), QStringLiteral("words"),
                                {{"code", "text:10"}, {"name", nameType}, {"a", "text:20"},
                                 {"b", "text:20"}}));
    for (const QVariantList &r : rows)
        QVERIFY(exec(QStringLiteral("insert into words (code, name, a, b) values (?, ?, ?, ?)"),
                     r));
    CurAppTitle = QStringLiteral("词语");
    m_ds = std::make_unique<DataSet>(Db::shared());
    m_ds->setSql(QStringLiteral("select * from words order by code"));
    m_ds->open();
}

void TestFindReplace::locateMatches_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("search");
    QTest::addColumn<bool>("fuzzy");
    QTest::addColumn<bool>("prefix");
    QTest::addColumn<bool>("locate");
    QTest::addColumn<bool>("replaceNoCase");   // the replace match, case ignored, same fuzzy
    QTest::newRow("equal") << "abc" << "abc" << false << false << true << true;
    // With neither option on, the test runs the other way round: the value has to lie within the
    // search text, as 上海 does in 北京上海.
    QTest::newRow("value within search") << "上海" << "北京上海" << false << false << true << true;
    // An empty text is part of any text in the ordinary sense, so without this rule every blank
    // record would match.
    QTest::newRow("empty value never within") << "" << "北京" << false << false << false << false;
    // Both options are on and "abc" is not at the start of "Hello ABC", so the expected match
    // shows that fuzzy wins over prefix.
    QTest::newRow("fuzzy ignores case") << "Hello ABC" << "abc" << true << true << true << true;
    QTest::newRow("prefix counts case") << "Hello" << "he" << false << true << false << false;
    // The replace match has no prefix option. It sees only that "Hello" does not lie within "He",
    // hence false beside the true of locate.
    QTest::newRow("prefix") << "Hello" << "He" << false << true << true << false;
    QTest::newRow("fuzzy not found") << "Hello" << "xyz" << true << false << false << false;
}

void TestFindReplace::locateMatches()
{
    QFETCH(QString, value);
    QFETCH(QString, search);
    QFETCH(bool, fuzzy);
    QFETCH(bool, prefix);
    QFETCH(bool, locate);
    QFETCH(bool, replaceNoCase);
    QCOMPARE(FindRecord::LocateMatches(value, search, fuzzy, prefix), locate);
    // The flags differ in place between the two functions: fuzzy is the third argument of
    // LocateMatches but the fourth of ReplaceMatches, whose third is the case flag.
    QCOMPARE(FindRecord::ReplaceMatches(value, search, false, fuzzy), replaceNoCase);
}

// 第一条, 下一条 with its wrap-around question, and the messages of nothing found; the
// controls are attached again after every search.
void TestFindReplace::locateDialog()
{
    makeWords({{"W1", "北京", "", ""}, {"W2", "上海", "", ""}, {"W3", "上海浦东", "", ""}});
    TfrmLocate d(*m_ds);
    setField(&d, QStringLiteral("name"));
    child<QLineEdit>(&d, "Edit1")->setText(QStringLiteral("上海"));
    d.FirstClick();
    QCOMPARE(code(*m_ds), QStringLiteral("W2"));
    d.NextClick();
    QCOMPARE(code(*m_ds), QStringLiteral("W3"));
    // From W3 no later record holds 上海, so the search asks; Yes starts again at the top and lands
    // on W2. The answer is queued first because the box comes up inside NextClick.
    m_env->msgs().expect(QStringLiteral("已到最后一条记录了，重新查找吗？"), Msg::Yes);
    d.NextClick();
    QCOMPARE(code(*m_ds), QStringLiteral("W2"));
    QVERIFY(!m_ds->ControlsDisabled());
    // Both unticked: a value within the search text is found.
    child<QCheckBox>(&d, "CheckBox1")->setChecked(false);
    // Checked on its own because setChecked also works on a disabled box and would not show that
    // unticking CheckBox1 leaves this one usable.
    QVERIFY(child<QCheckBox>(&d, "CheckBox2")->isEnabled());
    child<QCheckBox>(&d, "CheckBox2")->setChecked(false);
    // 北京上海 contains the whole values of W1 and W2 but not 上海浦东 of W3, so the two searches below
    // stop at W1 and then W2.
    child<QLineEdit>(&d, "Edit1")->setText(QStringLiteral("北京上海"));
    d.FirstClick();
    QCOMPARE(code(*m_ds), QStringLiteral("W1"));
    d.NextClick();
    QCOMPARE(code(*m_ds), QStringLiteral("W2"));
    child<QLineEdit>(&d, "Edit1")->setText(QStringLiteral("广州"));
    m_env->msgs().expect(QStringLiteral("对不起，没找到你指定的记录!"));
    d.FirstClick();
    // A failed 下一条 takes two messages, the wrap-around question and then nothing found, while 第一条
    // has no wrap to offer and says nothing found at once.
    m_env->msgs().expect(QStringLiteral("已到最后一条记录了，重新查找吗？"), Msg::Yes);
    m_env->msgs().expect(QStringLiteral("对不起，没找到你指定的记录!"));
    d.NextClick();
    QVERIFY(m_env->msgs().pending().isEmpty());
    QVERIFY(!m_ds->ControlsDisabled());
    // A search that found nothing still has to leave the set on a record, or at least with a valid
    // record number.
    QVERIFY(!m_ds->eof() || m_ds->recNo() > 0);
    d.grab().save(screenshotPath(QStringLiteral("locate.png")));
}

// Partial replacement without case: the first occurrence only, the rest kept as it is; a
// record matched because its value lies within the search text is left alone.
void TestFindReplace::replacePartial()
{
    makeWords({{"W1", "Hello ABC world abc", "", ""}, {"W2", "abc", "", ""},
               {"W3", "ab", "", ""}});
    TfrmReplace d(*m_ds);
    setField(&d, QStringLiteral("name"));
    child<QLineEdit>(&d, "Edit1")->setText(QStringLiteral("abc"));
    child<QLineEdit>(&d, "Edit2")->setText(QStringLiteral("X"));
    child<QCheckBox>(&d, "chkCase")->setChecked(false);
    child<QCheckBox>(&d, "chkFuzzy")->setChecked(true);
    // Replacing needs a found record, so the button stays disabled until the first search has
    // matched one.
    QVERIFY(!child<QPushButton>(&d, "btnReplace")->isEnabled());
    d.FirstClick();
    QVERIFY(child<QPushButton>(&d, "btnReplace")->isEnabled());
    // The click changes the record and leaves it in edit, which is why the test posts it itself.
    // Case is ignored, so the first occurrence in "Hello ABC world abc" is "ABC"; the later "abc"
    // stays.
    QVERIFY(d.btnReplaceClick());
    QVERIFY(m_ds->post());
    QCOMPARE(TestDb::scalar(QStringLiteral("select name from words where code='W1'")).toString(),
             QStringLiteral("Hello X world abc"));
    // 取消 drops a pending change.
    d.NextClick();
    QCOMPARE(code(*m_ds), QStringLiteral("W2"));
    QVERIFY(d.btnReplaceClick());
    d.btnCancelClick();
    QCOMPARE(m_ds->fieldByName(QStringLiteral("name"))->asString(), QStringLiteral("abc"));
    // Not fuzzy: "ab" lies within "abc" and is found, but has nothing to replace.
    child<QCheckBox>(&d, "chkFuzzy")->setChecked(false);
    // Puts W3, the last record, under the cursor, and FindMatch has to answer true with it
    // current. The click then returns false and must not leave an edit open, since "abc" does not
    // occur in "ab".
    m_ds->last();
    QVERIFY(d.FindMatch());
    QCOMPARE(code(*m_ds), QStringLiteral("W3"));
    QVERIFY(!d.btnReplaceClick());
    QVERIFY(!m_ds->isEditing());
}

// The length question (GBK bytes against the declared size) and a read-only set.
void TestFindReplace::replaceChecks()
{
    makeWords({{"W1", "短", "", ""}}, QStringLiteral("varchar(6)"));
    TfrmReplace d(*m_ds);
    setField(&d, QStringLiteral("name"));
    child<QLineEdit>(&d, "Edit1")->setText(QStringLiteral("短"));
    // Five characters would fit a size of 6, but at two GBK bytes each they make 10, so the
    // question must come up. This tells a count of bytes from a count of characters.
    child<QLineEdit>(&d, "Edit2")->setText(QStringLiteral("很长的名字"));   // 10 bytes
    child<QCheckBox>(&d, "chkWhole")->setChecked(true);
    d.FirstClick();
    m_env->msgs().expect(QStringLiteral("替换的值超出字段的长度，继续吗？"), Msg::No);
    QVERIFY(!d.btnReplaceClick());
    QVERIFY(!m_ds->isEditing());
    m_env->msgs().expect(QStringLiteral("替换的值超出字段的长度，继续吗？"), Msg::Yes);
    QVERIFY(d.btnReplaceClick());
    QCOMPARE(m_ds->fieldByName(QStringLiteral("name"))->asString(), QStringLiteral("很长的名字"));
    // Yes only let the long value into the open edit. It is dropped here so that the stored 短 can
    // be checked at the end.
    m_ds->cancel();

    DataSet readOnly(Db::shared());
    readOnly.setSql(QStringLiteral("select code, name from words"));
    readOnly.setReadOnly(true);
    readOnly.open();
    d.setDataSet(readOnly);
    // One character of 2 bytes fits the field, so the length question cannot come up and the
    // read-only message is the only one expected.
    child<QLineEdit>(&d, "Edit2")->setText(QStringLiteral("新"));
    m_env->msgs().expect(QStringLiteral("数据浏览状态，不能更改数据！"));
    QVERIFY(!d.btnReplaceClick());
    QVERIFY(m_env->msgs().pending().isEmpty());
    QCOMPARE(TestDb::scalar(QStringLiteral("select name from words")).toString(),
             QStringLiteral("短"));
}

// 全部替换 on a unique column: the third record's post is refused; the whole command is undone
// (no record replaced, the set as stored, the refused record current) and says so.
void TestFindReplace::replaceAllStopsAtRefusal_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgres") << QStringLiteral("postgres");
}

void TestFindReplace::replaceAllStopsAtRefusal()
{
    QFETCH(QString, kind);
    // init has already opened sqlite. The environment is swapped before the table and the set
    // exist, so both are made on the server.
    if (kind == QLatin1String("postgres")) {
        m_env = std::make_unique<TestEnv>();
        TIQ_OPEN_FRESH(*m_env, kind);
    }
    // Replacing a by b gives b1 and b2, then b3 for W3, which W5 already holds. Two records are
    // changed before the refusal, so the undo has something to take back.
    makeWords({{"W1", "a1", "", ""}, {"W2", "a2", "", ""}, {"W3", "a3", "", ""},
               {"W4", "a4", "", ""}, {"W5", "b3", "", ""}});
    QVERIFY(exec(QStringLiteral("create unique index words_name on words (name)")));
    TfrmReplace d(*m_ds);
    setField(&d, QStringLiteral("name"));
    child<QLineEdit>(&d, "Edit1")->setText(QStringLiteral("a"));
    child<QLineEdit>(&d, "Edit2")->setText(QStringLiteral("b"));
    child<QCheckBox>(&d, "chkFuzzy")->setChecked(true);
    m_env->msgs().expect(QStringLiteral("确定要替换当前集合的数据记录吗？"), Msg::No);
    // -1 means the question was declined; 0 below means the command ran and nothing stayed
    // replaced.
    QCOMPARE(d.btnReplaceAllClick(), -1);
    // The refusal is not queued as an expected message, so strict checking is turned off and the
    // messages are counted instead.
    m_env->msgs().setStrict(false);
    m_env->msgs().expect(QStringLiteral("确定要替换当前集合的数据记录吗？"), Msg::Yes);
    const qsizetype before = m_env->msgs().texts().size();
    QCOMPARE(d.btnReplaceAllClick(), 0);
    const QStringList said = m_env->msgs().texts();
    QCOMPARE(said.size(), before + 3);   // the question, the refusal, the count
    QCOMPARE(said.last(), QStringLiteral("有0条数据被替换！"));
    QVERIFY(!m_ds->isEditing());
    QVERIFY(!m_ds->ControlsDisabled());
    // Read before column() is called below, which moves the set off this record.
    QCOMPARE(code(*m_ds), QStringLiteral("W3"));
    QCOMPARE(TestDb::scalar(QStringLiteral("select count(*) from words where name like 'a%'"))
                 .toInt(),
             4);
    QCOMPARE(column(*m_ds, QStringLiteral("name")),
             QStringList({"a1", "a2", "a3", "a4", "b3"}));
    // Without the obstacle every match is replaced, each counted once.
    exec(QStringLiteral("delete from words where code = 'W5'"));
    // The row was deleted by a direct statement, past the open set, which would otherwise still
    // hold W5.
    m_ds->requery();
    m_env->msgs().clear();
    m_env->msgs().expect(QStringLiteral("确定要替换当前集合的数据记录吗？"), Msg::Yes);
    QCOMPARE(d.btnReplaceAllClick(), 4);
    QVERIFY(m_env->msgs().texts().contains(QStringLiteral("有4条数据被替换！")));
    QCOMPARE(column(*m_ds, QStringLiteral("name")), QStringList({"b1", "b2", "b3", "b4"}));
}

// Where the caller says posting runs nothing but the write, 全部替换 of a text writes the stored
// rows without walking the records; the rows, the count and the messages are the walk's, and
// rows outside the set (its statement's condition, its filter) stay as they are. A value too
// long for the field is asked about record by record, as the walk does.
void TestFindReplace::replaceAllStraight_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("replacement");
    // With case counted, "xABCyabc" turns into "xABCyX", because only the lower-case part matches.
    // With case ignored the first match is "ABC" and the result is "xXyabc".
    QTest::addColumn<bool>("caseSensitive");
    // Off, only a value equal to the search text changes, or one lying within it when whole is on:
    // searching "abcd" then turns "abc" and "ab" into the replacement, but not the empty W5.
    QTest::addColumn<bool>("fuzzy");
    QTest::addColumn<bool>("whole");
    // Sizes are GBK bytes against varchar(16). With the 12 bytes of 很长的名字啊, W1 becomes 5 + 12 = 17
    // and W6 becomes 8 + 12 = 20, so two questions; W2 with 12 and W7 with 15 fit. The row with
    // "ABCDEFGH" brings W6 to exactly 8 + 8 = 16 and asks nothing.
    QTest::addColumn<int>("questions");   // the length questions, answered Yes
    QTest::addColumn<bool>("straight");
    // The whole table as code=value pairs, where "-" is null and nothing after the sign is an
    // empty text. The two differ: W2 emptied by a replacement is stored as null, while W5 keeps
    // its empty text. W8 and W9 read "abc" in every row, being outside the set.
    QTest::addColumn<QString>("stored");
    for (const char *kind : {"sqlite", "postgres"}) {
        // Returns the address of the new row, so that the calls below can go on feeding columns
        // after the kind. The kind in front of the name keeps the sqlite and postgres rows apart.
        const auto row = [kind](const char *name) {
            return &(QTest::newRow(QByteArray(QByteArray(kind) + ' ' + name).constData()) << kind);
        };
        *row("first occurrence, case counts")
            << "abc" << "X" << true << true << false << 0 << true
            << "W1=xABCyX;W2=X;W3=ab;W4=-;W5=;W6=礼品X礼品;W7=ABCX;W8=abc;W9=abc";
        *row("first occurrence, case ignored")
            << "abc" << "X" << false << true << false << 0 << true
            << "W1=xXyabc;W2=X;W3=ab;W4=-;W5=;W6=礼品X礼品;W7=Xabc;W8=abc;W9=abc";
        *row("whole value")
            << "abc" << "新" << true << true << true << 0 << true
            << "W1=新;W2=新;W3=ab;W4=-;W5=;W6=新;W7=新;W8=abc;W9=abc";
        *row("equal values only")
            << "abc" << "X" << true << false << false << 0 << true
            << "W1=xABCyabc;W2=X;W3=ab;W4=-;W5=;W6=礼品abc礼品;W7=ABCabc;W8=abc;W9=abc";
        *row("values within the search, whole")
            << "abcd" << "Z" << true << false << true << 0 << true
            << "W1=xABCyabc;W2=Z;W3=Z;W4=-;W5=;W6=礼品abc礼品;W7=ABCabc;W8=abc;W9=abc";
        *row("Chinese text")
            << "礼品" << "赠品" << true << true << false << 0 << true
            << "W1=xABCyabc;W2=abc;W3=ab;W4=-;W5=;W6=赠品abc礼品;W7=ABCabc;W8=abc;W9=abc";
        *row("Chinese text, case ignored")
            << "礼品" << "赠品" << false << true << false << 0 << true
            << "W1=xABCyabc;W2=abc;W3=ab;W4=-;W5=;W6=赠品abc礼品;W7=ABCabc;W8=abc;W9=abc";
        *row("long in characters, within the size in bytes")
            << "abc" << "ABCDEFGH" << true << true << false << 0 << true
            << "W1=xABCyABCDEFGH;W2=ABCDEFGH;W3=ab;W4=-;W5=;W6=礼品ABCDEFGH礼品;"
               "W7=ABCABCDEFGH;W8=abc;W9=abc";
        *row("emptied to null")
            << "abc" << "" << true << false << false << 0 << true
            << "W1=xABCyabc;W2=-;W3=ab;W4=-;W5=;W6=礼品abc礼品;W7=ABCabc;W8=abc;W9=abc";
        *row("too long for the field")
            << "abc" << "很长的名字啊" << true << true << false << 2 << false
            << "W1=xABCy很长的名字啊;W2=很长的名字啊;W3=ab;W4=-;W5=;W6=礼品很长的名字啊礼品;"
               "W7=ABC很长的名字啊;W8=abc;W9=abc";
    }
}

// Runs the same replacement twice from the same rows, first with the direct write forbidden and
// then allowed. The walk is checked against the expected table, and the second run has to agree
// with it in rows, count, messages and current record.
void TestFindReplace::replaceAllStraight()
{
    QFETCH(QString, kind);
    QFETCH(QString, search);
    QFETCH(QString, replacement);
    QFETCH(bool, caseSensitive);
    QFETCH(bool, fuzzy);
    QFETCH(bool, whole);
    QFETCH(int, questions);
    QFETCH(bool, straight);
    QFETCH(QString, stored);
    if (kind == QLatin1String("postgres")) {
        m_env = std::make_unique<TestEnv>();
        TIQ_OPEN_FRESH(*m_env, kind);
    }
    const QList<QVariantList> rows = {
        {"W1", "xABCyabc", "", ""}, {"W2", "abc", "", ""},       {"W3", "ab", "", ""},
        {"W4", QVariant(), "", ""}, {"W5", "", "", ""},          {"W6", "礼品abc礼品", "", ""},
        {"W7", "ABCabc", "", ""},   {"W8", "abc", "", ""},       {"W9", "abc", "", ""}};
    makeWords(rows, QStringLiteral("varchar(16)"));
    // A server's row is named by its key (a library's by its row id).
    if (kind == QLatin1String("postgres"))
        QVERIFY(exec(QStringLiteral("alter table words add primary key (code)")));
    // The set: all but W8 by its statement, all but W9 by its filter.
    m_ds->close();
    m_ds->setSql(QStringLiteral("select * from words where code <> 'W8' order by code"));
    m_ds->setFilter(QStringLiteral("code <> 'W9'"));
    m_ds->setFiltered(true);
    m_ds->open();
    int edits = 0;
    // BeforeEdit fires when a record goes into edit, so the counter tells which way was taken: the
    // walk edits records, the direct write does not.
    m_ds->BeforeEdit = [&edits](DataSet &) { ++edits; };
    TfrmReplace d(*m_ds);
    setField(&d, QStringLiteral("name"));
    child<QLineEdit>(&d, "Edit1")->setText(search);
    child<QLineEdit>(&d, "Edit2")->setText(replacement);
    child<QCheckBox>(&d, "chkCase")->setChecked(caseSensitive);
    child<QCheckBox>(&d, "chkFuzzy")->setChecked(fuzzy);
    child<QCheckBox>(&d, "chkWhole")->setChecked(whole);
    // Reads the table over the shared connection instead of through m_ds, so W8 and W9 are seen as
    // well and null stays distinct from an empty text.
    const auto storedRows = [] {
        QStringList out;
        QSqlQuery q(Db::sharedDb());
        q.exec(QStringLiteral("select code, name from words order by code"));
        while (q.next())
            out << q.value(0).toString() + u'='
                    + (q.value(1).isNull() ? QStringLiteral("-") : q.value(1).toString());
        return out.join(u';');
    };
    struct Result {
        int count = 0;
        QStringList said;
        QString stored;
        QString current;
        bool settled = false;   // every answer taken, no record left in edit, controls back
    };
    // Restores the starting rows by direct statements, so requery is needed for the set to see
    // them. The messages are cleared each time, which makes the texts of the two runs comparable.
    const auto replaceAll = [&](bool allowed) {
        exec(QStringLiteral("delete from words"));
        for (const QVariantList &r : rows)
            exec(QStringLiteral("insert into words (code, name, a, b) values (?, ?, ?, ?)"), r);
        m_ds->requery();
        m_ds->first();
        // allowed is captured by value because the dialog may call this after the parameter is
        // gone.
        d.setWritesStraight([allowed] { return allowed; });
        m_env->msgs().clear();
        m_env->msgs().setStrict(false);
        m_env->msgs().expect(QStringLiteral("确定要替换当前集合的数据记录吗？"), Msg::Yes);
        for (int i = 0; i < questions; ++i)
            m_env->msgs().expect(QStringLiteral("替换的值超出字段的长度，继续吗？"), Msg::Yes);
        // Reset only after the preparation, so that nothing but the command itself is counted.
        edits = 0;
        Result r;
        r.count = d.btnReplaceAllClick();
        r.settled = m_env->msgs().pending().isEmpty() && !m_ds->isEditing()
            && !m_ds->ControlsDisabled();
        r.said = m_env->msgs().texts();
        r.stored = storedRows();
        // The current record belongs to the result, so it is read here, before the final column()
        // call walks the set.
        r.current = code(*m_ds);
        return r;
    };
    const Result walked = replaceAll(false);
    QVERIFY(walked.settled);
    // Shows that the counter does work; without it, a zero in the second run would prove nothing.
    QVERIFY(edits > 0);
    QCOMPARE(walked.stored, stored);
    const Result result = replaceAll(true);
    QVERIFY(result.settled);
    // For the row with too long values straight is false: even when allowed, the command has to
    // fall back to editing records, since each question needs its own record.
    QCOMPARE(edits == 0, straight);
    QCOMPARE(result.stored, walked.stored);
    QCOMPARE(result.count, walked.count);
    QCOMPARE(result.said, walked.said);
    QCOMPARE(result.current, walked.current);
    // The set shows the rows as stored (W1 to W7).
    QStringList shown;
    // The first seven pairs are the records inside the set. mid(3) cuts off "W1=", and "-" becomes
    // empty because the set gives null as an empty text.
    for (const QString &r : stored.split(u';').mid(0, 7)) {
        const QString value = r.mid(3);
        shown << (value == u'-' ? QString() : value);
    }
    QCOMPARE(column(*m_ds, QStringLiteral("name")), shown);
}

void TestFindReplace::expressions_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("result");
    QTest::newRow("numbers add") << "2" << "3" << "a+b" << "5";
    // The capital letters also show that field names are found without regard to case.
    QTest::newRow("texts join") << "abc" << "def" << "A+B" << "abcdef";
    // There is no precedence: 1 + 2 is 3, then times 2 is 6, where ordinary arithmetic would give
    // 5.
    QTest::newRow("left to right") << "1" << "2" << "a+b*2" << "6";
    // An operation without a usable result gives an empty text, not an error; the same holds for
    // the text product and the overflow below.
    QTest::newRow("division by zero") << "4" << "0" << "a/b" << "";
    QTest::newRow("text product") << "x" << "2" << "a*b" << "";
    QTest::newRow("text minus removes") << "abcdef" << "cd" << "a-b" << "abef";
    QTest::newRow("text minus absent") << "abc" << "x" << "a-b" << "abc";
    QTest::newRow("blanks round operators") << "2" << "3" << " a + b " << "5";
    // The product would be 1e309, beyond the largest double of about 1.8e308.
    QTest::newRow("overflow") << "1e308" << "10" << "a*b" << "";
    // In doubles 0.1 + 0.2 is 0.30000000000000004; rounded to fifteen significant digits it reads
    // 0.3.
    QTest::newRow("fifteen digits") << "0.1" << "0.2" << "a+b" << "0.3";
    QTest::newRow("constant") << "2" << "3" << "a*1.05" << "2.1";
    // A term that names no field stands for itself, so plain text can be written as it is.
    QTest::newRow("no field") << "2" << "3" << "名称" << "名称";
    QTest::newRow("many terms") << "1" << "1" << "a+b+a+b+a+b+a+b+a+b+a+b+a" << "13";
    // The gap between the two signs is skipped. Were it taken as an empty text, the numbers might
    // be joined to "12" instead of added.
    QTest::newRow("empty term") << "1" << "2" << "a++b" << "3";
}

void TestFindReplace::expressions()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(QString, expression);
    QFETCH(QString, result);
    makeWords({{"W1", "", a, b}});
    // Works on the current record, which is W1 as the set has just been opened, and only returns
    // the text; nothing is written.
    QCOMPARE(FindRecord::ComputeFieldExpression(*m_ds, expression), result);
}

// Field mode: the expression of every record into the field, after the question.
void TestFindReplace::fieldMode()
{
    makeWords({{"W1", "", "abc", "def"}, {"W2", "", "1", "2"}});
    TfrmReplace d(*m_ds);
    setField(&d, QStringLiteral("name"));
    d.findChild<QCheckBox *>(QStringLiteral("chkField"))->setChecked(true);
    // setChecked does not emit clicked, so the handler is called by hand, here and when the box is
    // unticked again.
    d.chkFieldClick();
    QCOMPARE(child<QLineEdit>(&d, "Edit1")->text(), QStringLiteral("name"));
    QVERIFY(!child<QLineEdit>(&d, "Edit1")->isEnabled());
    QVERIFY(child<QCheckBox>(&d, "chkWhole")->isChecked());
    QVERIFY(!child<QCheckBox>(&d, "chkWhole")->isEnabled());
    // Available without a search first, as field mode takes every record and has no text to look
    // for.
    QVERIFY(child<QPushButton>(&d, "btnReplaceAll")->isEnabled());
    QCOMPARE(child<QLineEdit>(&d, "Edit2")->text(), QStringLiteral("name"));
    child<QLineEdit>(&d, "Edit2")->setText(QStringLiteral("a + b"));
    d.resize(520, 220);
    d.grab().save(screenshotPath(QStringLiteral("replace-field-mode.png")));
    m_env->msgs().expect(QStringLiteral("确定要替换当前集合的数据记录吗？"), Msg::Yes);
    m_env->msgs().expect(QStringLiteral("有2条数据被替换！"));
    QCOMPARE(d.btnReplaceAllClick(), 2);
    // The operator is decided for each record by its own values: "abc" and "def" are joined, while
    // "1" and "2" are added.
    QCOMPARE(column(*m_ds, QStringLiteral("name")), QStringList({"abcdef", "3"}));
    d.findChild<QCheckBox *>(QStringLiteral("chkField"))->setChecked(false);
    d.chkFieldClick();
    QVERIFY(child<QLineEdit>(&d, "Edit1")->isEnabled());
    QVERIFY(!child<QPushButton>(&d, "btnReplaceAll")->isEnabled());
}

// The grid window's 查找 and 替换 open the dialogs over its rows, one each per window; a new
// window gets fresh ones.
void TestFindReplace::gridWiring()
{
    InstallGridWindow();
    CreateSystemTables();
    makeWords({{"W1", "北京", "", ""}, {"W2", "上海", "", ""}});
    const int id = UserFixture::addApp(QStringLiteral("词语"), false, QStringLiteral("1"));
    // The globals describing the application and the user are filled before OpenTableWindow, which
    // is itself passed only the table and the title.
    CurAppID = QString::number(id);
    CurAppFirstTable = QStringLiteral("words");
    LoggedIn = true;
    CurUserName = QStringLiteral("张三");
    CurUserLevel = 0;
    OpenTableWindow(QStringLiteral("words"), CurAppTitle, QString());
    auto *w = dynamic_cast<TfrmDBGrid *>(frmDBGrid);
    QVERIFY(w);
    // Becomes null by itself when the dialog is destroyed, which lets the end of the test tell a
    // hidden dialog from a deleted one.
    QPointer<TfrmLocate> locate;
    // The handlers are registered before the menu items are triggered, because a modal dialog
    // holds up the trigger until something closes it.
    ModalScript script;
    script.on<TfrmLocate>("find 上海", [&locate](TfrmLocate *d) {
        locate = d;
        setField(d, QStringLiteral("name"));
        child<QLineEdit>(d, "Edit1")->setText(QStringLiteral("上海"));
        QTest::mouseClick(child<QPushButton>(d, "btnFirst"), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>(d, "btnClose"), Qt::LeftButton);
    });
    script.on<TfrmReplace>("replace opens", [](TfrmReplace *d) {
        QCOMPARE(d->windowTitle(), QStringLiteral("数据替换"));
        QTest::mouseClick(child<QPushButton>(d, "btnClose"), Qt::LeftButton);
    });
    script.on<TfrmBrowseFieldList>("the query panel's 选择", [](TfrmBrowseFieldList *d) {
        QCOMPARE(d->windowTitle(), QStringLiteral("选择:名称"));
        QTest::mouseClick(child<QPushButton>(d, "btnOk"), Qt::LeftButton);
    });
    w->item(QStringLiteral("mnuLocate"))->trigger();
    w->item(QStringLiteral("mnuRep"))->trigger();
    QString value;
    QVERIFY(GridExtensions::showFieldValuePicker(*w, QStringLiteral("name"),
                                                 QStringLiteral("名称"), value));
    QVERIFY2(script.failures().isEmpty(), qPrintable(script.failures().join(u'\n')));
    // Either value will do: the picker is confirmed with whatever it has selected, so its order is
    // not part of the test.
    QVERIFY(value == QStringLiteral("北京") || value == QStringLiteral("上海"));
    // The search ran on the window's own set, so the record found in the dialog is the current one
    // of the grid.
    QCOMPARE(code(*w->currentDataSet()), QStringLiteral("W2"));
    // The dialog outlives its btnClose and goes only with the window; that is how each window
    // comes to have its own.
    QVERIFY(locate);
    w->close();
    delete w;
    QVERIFY(locate.isNull());
}

// An attachment's extension column is written with its file: no picker of the find, replace,
// query, class and grouping tools offers it, while a plain field whose name merely holds "kzm"
// stays offered.
void TestFindReplace::attachmentExtensionNotOffered()
{
    InstallGridWindow();
    CreateSystemTables();
    // "dockzm" pairs with the blob column "doc", while "notekzm" has the same ending but no column
    // "note" beside it. The pairing, not the ending, has to decide.
    QVERIFY(AppFixture::makeApp(QStringLiteral("词语"), QStringLiteral("words"),
                                {{"code", "text:10"}, {"doc", "blob"}, {"dockzm", "text:10"},
                                 {"notekzm", "text:10"}}));
    QVERIFY(exec(QStringLiteral("insert into words (code, dockzm) values ('W1', '.doc')")));
    CurAppTitle = QStringLiteral("词语");
    m_ds = std::make_unique<DataSet>(Db::shared());
    m_ds->setSql(QStringLiteral("select * from words"));
    m_ds->open();
    // A missing box yields an empty list, so the check that follows fails with the name of the
    // picker instead of crashing.
    const auto items = [](QComboBox *box) {
        QStringList out;
        for (int i = 0; box && i < box->count(); ++i)
            out << box->itemText(i);
        return out;
    };
    // The two fields that must be offered also guard the third check: an empty list would pass it
    // for the wrong reason.
    const auto offersRightFields = [](const QStringList &offered, const char *where) {
        QVERIFY2(offered.contains(QStringLiteral("code")), where);
        QVERIFY2(offered.contains(QStringLiteral("notekzm")), where);
        QVERIFY2(!offered.contains(QStringLiteral("dockzm"), Qt::CaseInsensitive), where);
    };
    TfrmLocate locate(*m_ds);
    offersRightFields(items(child<QComboBox>(&locate, "ComboBox1")), "查找");
    TfrmReplace replace(*m_ds);
    offersRightFields(items(child<QComboBox>(&replace, "ComboBox1")), "数据替换");
    DataSet result(Db::shared());
    TfrmQuery query(*m_ds, nullptr, result, nullptr, QString());
    offersRightFields(items(child<QComboBox>(&query, "FieldComboBox")), "组合查询");

    const int id = UserFixture::addApp(CurAppTitle, false, QStringLiteral("1"));
    CurAppID = QString::number(id);
    CurAppFirstTable = QStringLiteral("words");
    LoggedIn = true;
    CurUserName = QStringLiteral("张三");
    CurUserLevel = 0;
    OpenTableWindow(QStringLiteral("words"), CurAppTitle, QString());
    auto *w = dynamic_cast<TfrmDBGrid *>(frmDBGrid);
    QVERIFY(w);
    // The class tree and the group panel are shown before their boxes and list are looked up by
    // name.
    w->ShowClassTree();
    w->ShowGroupPanel(CurAppTitle);
    for (const char *name : {"ClassCombox", "group1", "FieldComboBox1"})
        offersRightFields(items(child<QComboBox>(w, name)), name);
    // The grouping fields are in a list widget, not a combo box, so their texts are gathered here
    // for the same check.
    QStringList grouping;
    auto *list = child<QListWidget>(w, "chkGroup");
    for (int i = 0; i < list->count(); ++i)
        grouping << list->item(i)->text();
    offersRightFields(grouping, "chkGroup");
    w->close();
    delete w;
}

QTEST_MAIN(TestFindReplace)
#include "tst_findreplace.moc"
