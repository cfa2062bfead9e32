// The value lists of an application (one memo page per list field, in two windows) and its code
// tables (one editable grid page per table), on a library and on the server.
#include "support/AppFixture.h"
#include "support/ModalScript.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"

#include "apps/AppsInstall.h"
#include "apps/code.h"
#include "apps/code1.h"
#include "apps/code2.h"
#include "core/Globals.h"
#include "core/GridWindowApi.h"
#include "grid/GridInstall.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataNavigator.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <memory>

using TestDb::exec;
using TestDb::scalar;

namespace {

// Application titles. usys_dict keeps the title in TableName, so the same strings find the
// dictionary rows, the tree entries and the window captions.
const QString Gifts = QStringLiteral("礼品");
const QString Clients = QStringLiteral("客户");
const QString Staff = QStringLiteral("员工");

// Reads the list from the dictionary itself, so a test sees what was stored and not what a window
// shows. The dialect quotes the column name, which lets one query serve both databases. A null and
// an empty list both come back as an empty string.
QString rangeOf(const QString &title, const QString &field)
{
    return scalar(QStringLiteral("select ") + Db::dialect().quoteName(QStringLiteral("Range"))
                      + QStringLiteral(" from usys_dict where TableName=? and EField=?"),
                  {title, field})
        .toString();
}

// The fixed order makes two snapshots comparable: without it the same rows could come back in
// another sequence after an update and look like a change.
QString dictSnapshot()
{
    return TestDb::snapshot({QStringLiteral("select * from usys_dict order by TableName, EField")});
}

// Captions in page order, so one comparison with a list checks the number, the order and the text
// of the pages.
QStringList tabTexts(const QTabWidget *pages)
{
    QStringList texts;
    for (int i = 0; i < pages->count(); ++i)
        texts << pages->tabText(i);
    return texts;
}

// Finds the text box anywhere below page i. The page is dereferenced at once and QTabWidget
// returns null for an index out of range, so i must name an existing page.
QPlainTextEdit *memo(const QTabWidget *pages, int i)
{
    return pages->widget(i)->findChild<QPlainTextEdit *>();
}

} // namespace

// QTest runs init() and cleanup() around each data row, so the library row and the server row of a
// test each get their own TestEnv.
class TestValueLists : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { m_env = std::make_unique<TestEnv>(); }
    void cleanup()
    {
        // The grid window is a global that outlives the test function, unlike the windows on the
        // stack. It is deleted first, while the environment it was opened in still exists.
        // cleanup() also runs after a failed test, so nothing is left for the next one.
        if (GridWindowApi *w = frmDBGrid)
            delete w->window();
        m_env.reset();
    }

    void listPages();
    void manyListFields();
    // QTest pairs a test with the slot of the same name plus _data. These share kinds(), so the
    // test body runs once on the library and once on the server.
    void saveLists_data() { kinds(); }
    void saveLists();
    void failedSaveStoresNothing_data() { kinds(); }
    void failedSaveStoresNothing();
    void editorTree();
    void emptiedListLosesItsPage_data() { kinds(); }
    void emptiedListLosesItsPage();
    void nodeChange_data();
    void nodeChange();
    void nodeChangeWithFailingSave();
    void codeTables_data() { kinds(); }
    void codeTables();
    void codeTableThatCannotOpen();
    void codeTableToExcel();
    void gridMenuOpensBothWindows();
    void screenshots();

private:
    void kinds();
    void seed();
    // Makes updates of the field's dictionary row fail from now on.
    bool forbidUpdate(const QString &field);
    std::unique_ptr<TestEnv> m_env;
};

// A macro because its return has to leave the test function itself. A failing QVERIFY in seed()
// returns from seed() only, so currentTestFailed() is asked afterwards; otherwise the test would
// go on with half the data. The do/while makes it one statement that takes a semicolon.
#define OPEN_LISTS(kind)                                                                    \
    do {                                                                                    \
        TIQ_OPEN_FRESH(*m_env, kind);                                                       \
        seed();                                                                             \
        if (QTest::currentTestFailed())                                                     \
            return;                                                                         \
    } while (false)

void TestValueLists::kinds()
{
    // The column name must equal the variable named in QFETCH(QString, kind), as QTest looks the
    // value up by that name. The row names only label the output.
    QTest::addColumn<QString>("kind");
    QTest::newRow("library") << "sqlite";
    QTest::newRow("server") << "postgres";
}

// 礼品: two lists (one without a caption), a field without a type and without a list, a typed
// field whose list is blank. 员工: one list. 客户: two fields over the code table units, a
// field without one; no lists. 空: nothing.
void TestValueLists::seed()
{
    QVERIFY(AppFixture::makeApp(Staff, QStringLiteral("staff"), {{"name", "text:20"}}));
    QVERIFY(AppFixture::makeApp(Clients, QStringLiteral("clients"),
                                {{"name", "text:20"}, {"kind", "text:10"}}));
    QVERIFY(AppFixture::makeApp(QStringLiteral("空"), QStringLiteral("empty_t"),
                                {{"name", "text:20"}}));
    QVERIFY(AppFixture::makeApp(Gifts, QStringLiteral("gifts"),
                                {{"unit", "text:10"}, {"color", "text:10"}, {"note", "text:10"},
                                 {"name", "text:20"}, {"size", "text:10"}}));
    using L = QList<QPair<QString, QVariant>>;
    // The blanks around the caption are there to be trimmed: listPages() expects the tab 单位. The
    // list is stored with CR LF between its entries, the form saveLists() expects back.
    QVERIFY(AppFixture::addDict(Gifts, "unit",
                                L{{"Type", "C"}, {"CField", " 单位 "}, {"Range", "个\r\n件"}}));
    // With an empty caption the tab falls back to the field name, color.
    QVERIFY(AppFixture::addDict(Gifts, "color",
                                L{{"Type", "C"}, {"CField", ""}, {"Range", "红\r\n蓝"}}));
    QVERIFY(AppFixture::addDict(Gifts, "note", L{{"Type", ""}, {"CField", "备注"}, {"Range", ""}}));
    // No Range is given here and only blanks for size below; both are typed, and neither gets a
    // page in the list windows.
    QVERIFY(AppFixture::addDict(Gifts, "name", L{{"Type", "C"}, {"CField", "名称"}}));
    QVERIFY(AppFixture::addDict(Gifts, "size",
                                L{{"Type", "C"}, {"CField", "尺寸"}, {"Range", "  "}}));
    QVERIFY(AppFixture::addDict(Staff, "name",
                                L{{"Type", "C"}, {"CField", "姓名"}, {"Range", "张三"}}));
    // The blanks around the table name test trimming: codeTables() expects the base table units
    // for this row as well as for the next.
    QVERIFY(AppFixture::addDict(Clients, "kind", L{{"Type", "C"}, {"FromTable", " units "}}));
    // clients has no column kind2. The page comes from the dictionary row alone.
    QVERIFY(AppFixture::addDict(Clients, "kind2", L{{"Type", "C"}, {"FromTable", "units"}}));
    QVERIFY(AppFixture::addDict(Clients, "name", L{{"Type", "C"}, {"FromTable", ""}}));
    QVERIFY(exec(QStringLiteral("create table units (code ") + Db::dialect().textType(10)
                 + QStringLiteral(", name ") + Db::dialect().textType(20) + u')'));
    // These three rows are the starting count for the status line and for the delete and insert
    // steps in codeTables().
    for (const char *u : {"个", "件", "盒"})
        QVERIFY(exec("insert into units (code, name) values (?, ?)", {QString::fromUtf8(u), "x"}));
}

// Matches by field name only, so a row of that name in any application is refused. The trigger and
// the constraint have fixed names, so a second call on the same database would fail. Returns
// whether the statement that sets up the refusal was accepted.
bool TestValueLists::forbidUpdate(const QString &field)
{
    // In SQLite the trigger aborts the update with the text 'refused', which
    // nodeChangeWithFailingSave() looks for in the message. The server words its refusal
    // differently.
    if (Db::shared().kind() == Db::Kind::Library) {
        return exec(QStringLiteral("create trigger forbid_dict before update on usys_dict "
                                   "when new.EField = '%1' begin select raise(abort, 'refused'); "
                                   "end")
                        .arg(field));
    }
    // A new version of that row breaks the check; the stored rows are not checked.
    return exec(QStringLiteral("alter table usys_dict add constraint forbid_dict "
                               "check (efield <> '%1') not valid")
                    .arg(field));
}

void TestValueLists::listPages()
{
    OPEN_LISTS("sqlite");
    TfrmCode1 w(Gifts);
    w.show();
    QCOMPARE(w.windowTitle(), QStringLiteral("礼品-下拉列表维护"));
    // Caption trimmed, else the field; the blank list and the typed field without one are no
    // list fields; the field without a type gets its (empty) page.
    QCOMPARE(tabTexts(w.PageControl1), QStringList({"单位", "color", "备注"}));
    QCOMPARE(w.PageControl1->tabToolTip(0), QStringLiteral("unit"));
    // The stored CR LF shows as a plain line feed, since the text box separates its lines that
    // way.
    QCOMPARE(memo(w.PageControl1, 0)->toPlainText(), QStringLiteral("个\n件"));
    QCOMPARE(memo(w.PageControl1, 2)->toPlainText(), QString());
    QCOMPARE(memo(w.PageControl1, 1)->geometry(), QRect(38, 20, 260, 310));
    QVERIFY(w.PageControl1->documentMode());

    // No list fields: no pages, and 确认 writes nothing and closes with OK.
    const QString before = dictSnapshot();
    TfrmCode1 empty(QStringLiteral("空"));
    empty.show();
    QCOMPARE(empty.PageControl1->count(), 0);
    empty.BitBtn1->click();
    QCOMPARE(empty.result(), int(QDialog::Accepted));
    QCOMPARE(dictSnapshot(), before);
}

void TestValueLists::manyListFields()
{
    OPEN_LISTS("sqlite");
    // The dictionary rows are enough for the window; no application 多 is made.
    for (int i = 0; i < 150; ++i) {
        QVERIFY(AppFixture::addDict(QStringLiteral("多"), QStringLiteral("f%1").arg(i),
                                    {{"Type", "C"}, {"Range", QStringLiteral("v%1").arg(i)}}));
    }
    TfrmCode1 w(QStringLiteral("多"));
    // Builds the pages without showing the window, as only their number and contents matter here.
    w.BuildListPages();
    QCOMPARE(w.PageControl1->count(), 150);
    // Page 149 holding v149 shows that the pages follow the order of the rows: sorted by field
    // name as text, f99 would come last instead.
    QCOMPARE(memo(w.PageControl1, 149)->toPlainText(), QStringLiteral("v149"));
}

void TestValueLists::saveLists()
{
    QFETCH(QString, kind);
    OPEN_LISTS(kind);
    TfrmCode1 w(Gifts);
    w.show();
    // Pages 0 and 2 are edited and page 1 is left alone, so the save is checked for changed and
    // unchanged lists together.
    memo(w.PageControl1, 0)->setPlainText(QStringLiteral("个\n件\n套"));
    memo(w.PageControl1, 2)->setPlainText(QStringLiteral("易碎"));
    w.BitBtn1->click();
    QCOMPARE(w.result(), int(QDialog::Accepted));
    // The line feeds from the text box are stored as CR LF again, so 个, 件, 套 come back in the same
    // form as seed() wrote.
    QCOMPARE(rangeOf(Gifts, "unit"), QStringLiteral("个\r\n件\r\n套"));
    QCOMPARE(rangeOf(Gifts, "color"), QStringLiteral("红\r\n蓝"));   // untouched, as stored
    // The field without a type is saved like the others, although its list was empty before.
    QCOMPARE(rangeOf(Gifts, "note"), QStringLiteral("易碎"));
    // Another application's list must stay as it was; Gifts also has a field called name.
    QCOMPARE(rangeOf(Staff, "name"), QStringLiteral("张三"));
}

// A refused update of the second page: nothing stored (the first page's change neither), the
// window open with the texts, no OK and no success message.
void TestValueLists::failedSaveStoresNothing()
{
    QFETCH(QString, kind);
    OPEN_LISTS(kind);
    // color is the second page, so the update of unit comes first and succeeds by itself. Only a
    // rollback of the whole save gives the old snapshot; without it unit would be left as 套.
    QVERIFY(forbidUpdate(QStringLiteral("color")));
    const QString before = dictSnapshot();

    TfrmCode1 list(Gifts);
    list.show();
    memo(list.PageControl1, 0)->setPlainText(QStringLiteral("套"));
    memo(list.PageControl1, 1)->setPlainText(QStringLiteral("绿"));
    // The wording of the refusal depends on the database, so the number of messages and the error
    // icon are checked instead.
    m_env->msgs().expect(QString());
    list.BitBtn1->click();
    QCOMPARE(m_env->msgs().messages().size(), 1);
    QCOMPARE(m_env->msgs().messages().last().icon, Msg::Icon::Error);
    QVERIFY(list.isVisible());
    QVERIFY(list.result() != int(QDialog::Accepted));
    QCOMPARE(memo(list.PageControl1, 0)->toPlainText(), QStringLiteral("套"));
    QCOMPARE(dictSnapshot(), before);

    // Forgets the first window's message, so that the count of 1 below belongs to the editor
    // alone.
    m_env->msgs().clear();
    TfrmCode2 editor;
    editor.show();
    // The page indexes below are those of Gifts, so the editor must have started on that
    // application.
    QCOMPARE(editor.shownTitle(), Gifts);
    memo(editor.PageControl1, 0)->setPlainText(QStringLiteral("套"));
    memo(editor.PageControl1, 1)->setPlainText(QStringLiteral("绿"));
    m_env->msgs().expect(QString());
    // Called directly instead of clicking the button, because the return value tells whether the
    // save succeeded.
    QVERIFY(!editor.BitBtn1Click());
    QCOMPARE(m_env->msgs().messages().size(), 1);
    QVERIFY(!m_env->msgs().texts().join(u'|').contains(QStringLiteral("信息保存成功")));
    // An enabled button means unsaved changes, so the user can try again.
    QVERIFY(editor.BitBtn1->isEnabled());
    QCOMPARE(dictSnapshot(), before);
}

void TestValueLists::editorTree()
{
    OPEN_LISTS("sqlite");
    // A list emptied to '' or to blanks does not bring its application into the tree.
    QVERIFY(AppFixture::addDict(QStringLiteral("旧"), "x", {{"Type", "C"}, {"Range", ""}}));
    QVERIFY(AppFixture::addDict(QStringLiteral("旧"), "y", {{"Type", "C"}, {"Range", " "}}));
    TfrmCode2 w;
    w.show();
    QStringList titles;
    for (int i = 0; i < w.TreeView1->topLevelItemCount(); ++i)
        titles << w.TreeView1->topLevelItem(i)->text(0);
    // The order in the tree is not what is tested here. By code point 员 comes before 礼, hence
    // Staff first. Clients is missing because its rows name code tables and hold no list.
    titles.sort();
    QCOMPARE(titles, QStringList({Staff, Gifts}));
    QCOMPARE(w.StatusBar1->text(),
             QStringLiteral("在数据字典中，已经定义了下拉选项，可用本模块进行维护！"));
    QCOMPARE(w.TreeView1->toolTip(), QStringLiteral("单击选择,右键设置属性"));
    QCOMPARE(w.BitBtn1->toolTip(), QStringLiteral("修改内容保存"));
    QCOMPARE(w.Panel1->text(), QStringLiteral("基本信息维护"));   // the window, not the program
    QVERIFY(!w.BitBtn1->isEnabled());
    // The first entry is shown on opening without a click, and nothing counts as changed until a
    // text is edited.
    QCOMPARE(w.shownTitle(), w.TreeView1->topLevelItem(0)->text(0));
    memo(w.PageControl1, 0)->insertPlainText(QStringLiteral("x"));
    QVERIFY(w.BitBtn1->isEnabled());
}

// Emptied and saved: the list is stored empty and the field has no page any more; a field
// without a type keeps its page.
void TestValueLists::emptiedListLosesItsPage()
{
    QFETCH(QString, kind);
    OPEN_LISTS(kind);
    TfrmCode2 w;
    w.show();
    QTreeWidgetItem *gifts = w.TreeView1->findItems(Gifts, Qt::MatchExactly).value(0);
    QVERIFY(gifts);
    // Selects Gifts explicitly, so the test does not depend on which application the tree lists
    // first. The result is true when the switch took place.
    QVERIFY(w.TreeView1Click(gifts));
    QCOMPARE(tabTexts(w.PageControl1), QStringList({"单位", "color", "备注"}));
    memo(w.PageControl1, 0)->clear();
    // Expected messages are registered before the call that raises them, because the call does not
    // return until the box is answered.
    m_env->msgs().expect(QStringLiteral("〖礼品〗信息保存成功"));
    QVERIFY(w.BitBtn1Click());
    QVERIFY(!w.BitBtn1->isEnabled());
    // Matches a null as well as an empty text in the database.
    QCOMPARE(rangeOf(Gifts, "unit"), QString());

    // A new window reads the dictionary afresh, so the missing page comes from the stored data and
    // not from the editor's state.
    TfrmCode1 again(Gifts);
    again.BuildListPages();
    QCOMPARE(tabTexts(again.PageControl1), QStringList({"color", "备注"}));
}

void TestValueLists::nodeChange_data()
{
    // The answer to the question whether to save before leaving the application.
    QTest::addColumn<bool>("save");
    QTest::newRow("yes") << true;
    QTest::newRow("no") << false;
}

void TestValueLists::nodeChange()
{
    QFETCH(bool, save);
    OPEN_LISTS("sqlite");
    TfrmCode2 w;
    w.show();
    QVERIFY(w.TreeView1Click(w.TreeView1->findItems(Staff, Qt::MatchExactly).value(0)));
    memo(w.PageControl1, 0)->setPlainText(QStringLiteral("李四"));
    // The question comes first and, after Yes, the success message. With No only the question is
    // registered.
    m_env->msgs().expect(QStringLiteral("〖员工〗基础数据已修改，需要保存吗"),
                         save ? Msg::Yes : Msg::No);
    if (save)
        m_env->msgs().expect(QStringLiteral("〖员工〗信息保存成功"));
    QVERIFY(w.TreeView1Click(w.TreeView1->findItems(Gifts, Qt::MatchExactly).value(0)));
    // The blank at the end belongs to the caption; the comparison is exact.
    QCOMPARE(m_env->msgs().messages().first().caption, QStringLiteral("保存提示 "));
    // Nothing pending means that each expected message really appeared.
    QVERIFY(m_env->msgs().pending().isEmpty());
    QCOMPARE(rangeOf(Staff, "name"), save ? QStringLiteral("李四") : QStringLiteral("张三"));
    QCOMPARE(w.shownTitle(), Gifts);
    QCOMPARE(w.PageControl1->count(), 3);
    // After either answer the newly shown application starts without unsaved changes.
    QVERIFY(!w.BitBtn1->isEnabled());
}

// Yes, but the save is refused: the application and the typed text stay, still unsaved.
void TestValueLists::nodeChangeWithFailingSave()
{
    OPEN_LISTS("sqlite");
    // The list of Staff sits in the field name. Gifts and Clients have rows with that name too,
    // but nothing here updates them.
    QVERIFY(forbidUpdate(QStringLiteral("name")));
    TfrmCode2 w;
    w.show();
    QTreeWidgetItem *staff = w.TreeView1->findItems(Staff, Qt::MatchExactly).value(0);
    QVERIFY(w.TreeView1Click(staff));
    memo(w.PageControl1, 0)->setPlainText(QStringLiteral("李四"));
    m_env->msgs().expect(QStringLiteral("需要保存吗"), Msg::Yes);
    // The text raised by the trigger in forbidUpdate(), which is why this test runs on the library
    // only.
    m_env->msgs().expect(QStringLiteral("refused"));
    QVERIFY(!w.TreeView1Click(w.TreeView1->findItems(Gifts, Qt::MatchExactly).value(0)));
    QCOMPARE(w.shownTitle(), Staff);
    // The selection must agree with the application whose pages are shown, or the user would edit
    // one while the tree marks another.
    QCOMPARE(w.TreeView1->currentItem(), staff);
    QCOMPARE(memo(w.PageControl1, 0)->toPlainText(), QStringLiteral("李四"));
    QVERIFY(w.BitBtn1->isEnabled());
    QCOMPARE(rangeOf(Staff, "name"), QStringLiteral("张三"));
}

// Two dictionary rows over one table give two pages over it; the status line follows the page
// and the rows; a delete asks, and No keeps the row.
void TestValueLists::codeTables()
{
    QFETCH(QString, kind);
    OPEN_LISTS(kind);
    TfrmCode w(Clients);
    w.show();
    QCOMPARE(w.windowTitle(), QStringLiteral("客户-代码表维护"));
    QCOMPARE(tabTexts(w.PageControl1), QStringList({"kind", "kind2"}));
    // The spelling of the name may differ between databases, so case is ignored.
    QCOMPARE(w.pageDataSet(0)->baseTable().toLower(), QStringLiteral("units"));
    QCOMPARE(w.pageDataSet(1)->baseTable().toLower(), QStringLiteral("units"));
    QCOMPARE(w.pageGrid(0)->fixedColor(), GridColors::ReadOnly);
    // One navigator serves all pages and is bound to the data source of the current one; the same
    // check is repeated after the switch to page 1.
    QCOMPARE(w.DBNavigator1->dataSource(), w.pageGrid(0)->dataSource());
    QCOMPARE(w.StatusBar1->text(), QStringLiteral("3"));
    QCOMPARE(w.DBNavigator1->hints().mid(0, 9),
             QStringList({"第一条", "上一条", "下一条", "最后一条", "增加", "删除", "修改", "确认",
                          "取消"}));
    // The navigator's own question is off, so a delete brings up just the one question expected
    // below.
    QVERIFY(!w.DBNavigator1->confirmDelete());

    w.PageControl1->setCurrentIndex(1);
    QCOMPARE(w.DBNavigator1->dataSource(), w.pageGrid(1)->dataSource());
    DataSet *ds = w.pageDataSet(1);
    m_env->msgs().expect(QStringLiteral("确定要删除这条数据吗?"), Msg::No);
    w.DBNavigator1->click(DataNavigator::Delete);
    // The data set and the table are counted separately: a row could vanish from the grid and
    // still be stored, or the other way round.
    QCOMPARE(ds->recordCount(), 3);
    QCOMPARE(scalar("select count(*) from units").toInt(), 3);
    m_env->msgs().expect(QStringLiteral("确定要删除这条数据吗?"), Msg::Yes);
    w.DBNavigator1->click(DataNavigator::Delete);
    QCOMPARE(scalar("select count(*) from units").toInt(), 2);
    QCOMPARE(w.StatusBar1->text(), QStringLiteral("2"));

    w.DBNavigator1->click(DataNavigator::Insert);
    // 套 is not among the seeded codes, so finding exactly one such row proves that the post
    // reached the table.
    ds->fieldByName(QStringLiteral("code"))->setValue(QStringLiteral("套"));
    w.DBNavigator1->click(DataNavigator::Post);
    QCOMPARE(scalar("select count(*) from units where code=?", {QStringLiteral("套")}).toInt(), 1);
    // Three rows, less the deleted one, plus the new one.
    QCOMPARE(w.StatusBar1->text(), QStringLiteral("3"));

    TfrmCode none(QStringLiteral("空"));
    none.show();
    QCOMPARE(none.PageControl1->count(), 0);
    QCOMPARE(none.StatusBar1->text(), QString());
}

// A table that cannot be opened: the error shows and the pages made before it stay.
void TestValueLists::codeTableThatCannotOpen()
{
    OPEN_LISTS("sqlite");
    // Leaves kind as the only good page, so the expected tabs show what was made before the
    // failing table.
    QVERIFY(exec("delete from usys_dict where EField='kind2'"));
    // No table gone exists. Its name is expected in the error text, which ties the message to this
    // row.
    QVERIFY(AppFixture::addDict(Clients, "lost", {{"Type", "C"}, {"FromTable", "gone"}}));
    // Registered before the window is constructed, so it does not matter whether the table is
    // opened in the constructor or on show.
    m_env->msgs().expect(QStringLiteral("gone"));
    TfrmCode w(Clients);
    w.show();
    QVERIFY(m_env->msgs().pending().isEmpty());
    QCOMPARE(tabTexts(w.PageControl1), QStringList({"kind"}));
    // The status line still counts the rows of the page that remains.
    QCOMPARE(w.StatusBar1->text(), QStringLiteral("3"));
}

void TestValueLists::codeTableToExcel()
{
    OPEN_LISTS("sqlite");
    TfrmCode w(Clients);
    w.show();
    m_env->msgs().expect(QStringLiteral("确定要保存数据到Excel吗?"), Msg::No);
    w.btnExcel->click();
    // After No no document may be opened. The list is therefore still empty when Yes is tried, and
    // a size of 1 below belongs to that second click.
    QVERIFY(m_env->openedDocuments().isEmpty());
    m_env->msgs().expect(QStringLiteral("确定要保存数据到Excel吗?"), Msg::Yes);
    w.btnExcel->click();
    QCOMPARE(m_env->openedDocuments().size(), 1);
    QVERIFY(m_env->openedDocuments().first().endsWith(QStringLiteral(".xlsx")));
    // A size above zero shows that the file exists and has content; the cells themselves are not
    // read back.
    QVERIFY(QFileInfo(m_env->openedDocuments().first()).size() > 0);
}

// The grid window's 代码维护 and 数据表 open the two windows for its application, through the
// hooks the installer fills.
void TestValueLists::gridMenuOpensBothWindows()
{
    OPEN_LISTS("sqlite");
    InstallGridWindow();
    InstallApps();
    // seed() gives Clients no list, so this row accounts for the single page expected below.
    QVERIFY(AppFixture::addDict(Clients, "name2", {{"Type", "C"}, {"Range", "甲\r\n乙"}}));
    // The test does not log in, so it sets the session and the current application in the globals
    // itself before opening the grid.
    LoggedIn = true;
    CurUserName = QStringLiteral("admin");
    CurUserLevel = 0;
    CurAppTitle = Clients;
    CurAppFirstTable = QStringLiteral("clients");
    OpenTableWindow(QStringLiteral("clients"), Clients, QString());
    QVERIFY(frmDBGrid);
    QAction *code1 = frmDBGrid->item(QStringLiteral("Code1"));
    QAction *code = frmDBGrid->item(QStringLiteral("Code"));
    QVERIFY(code1 && code1->isEnabled());
    QVERIFY(code && code->isEnabled());

    QString listTitle, tablesTitle;
    // Stays -1 if the handler never runs, which no page count could be.
    int pages = -1;
    ModalScript script;
    // trigger() blocks while the dialog is open, so the handlers are set up first and each must
    // close its window. They only record values: a QCOMPARE inside the lambda would return from
    // the lambda and not from the test.
    script.on<TfrmCode1>("list maintenance", [&](TfrmCode1 *w) {
        listTitle = w->windowTitle();
        pages = w->PageControl1->count();
        w->BitBtn2->click();
    });
    script.on<TfrmCode>("code tables", [&](TfrmCode *w) {
        tablesTitle = w->windowTitle();
        w->btnClose->click();
    });
    code1->trigger();
    code->trigger();
    QVERIFY2(script.failures().isEmpty(), qPrintable(script.failures().join(u'\n')));
    QCOMPARE(listTitle, QStringLiteral("客户-下拉列表维护"));
    QCOMPARE(pages, 1);
    // Holds the application's title, not the name of a code table such as units.
    QCOMPARE(CodeTableName, Clients);
    QCOMPARE(tablesTitle, QStringLiteral("客户-代码表维护"));
}

// Only checks that each picture could be written; the pictures are not compared with anything.
void TestValueLists::screenshots()
{
    OPEN_LISTS("sqlite");
    TfrmCode1 list(Gifts);
    list.show();
    QVERIFY(list.grab().save(screenshotPath("code1_lists.png")));
    TfrmCode2 editor;
    editor.show();
    QVERIFY(editor.grab().save(screenshotPath("code2_editor.png")));
    TfrmCode tables(Clients);
    tables.show();
    QVERIFY(tables.grab().save(screenshotPath("code_tables.png")));
}

// Supplies main() with the application object that widgets need. The moc file is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestValueLists)
#include "tst_valuelists.moc"
