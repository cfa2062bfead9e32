/*
 * Tests the form that defines which detail tables belong to an application, checking what the user
 * sees against the rows stored in usys_mastdetail. Before each test a fresh environment is built
 * with two applications, so no test depends on rows left by another. A test puts definitions in by
 * SQL before it opens the form, or drives the form itself through the navigator and simulated
 * typing. Expected messages are registered before the click that raises them. Results are then
 * read from the database, the form's dataset and its status label.
 */
#include "core/Globals.h"
#include "core/SystemTables.h"
#include "grid/FileChoice.h"
#include "grid/relation.h"
#include "platform/db/DataSet.h"
#include "platform/ui/DataNavigator.h"
#include "support/AppFixture.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <memory>

using TestDb::exec;
using TestDb::scalar;

namespace {

// Asks the database rather than the form's dataset, so a row still being edited is not counted.
int definitionCount(int appId)
{
    return scalar(QStringLiteral("select count(*) from usys_mastdetail where ID = ?"), {appId})
        .toInt();
}

// Bypasses the form, so neither its limit nor its required-field checks apply and the caller picks
// DetailId. Both link fields are 'no', a column that orders2 and lines share.
bool addDefinition(int appId, int detailId, const QString &table, const QString &title)
{
    return exec(QStringLiteral("insert into usys_mastdetail (ID, DetailId, SecondTable, "
                               "DetailTitle, MField1, DField1) values (?, ?, ?, ?, 'no', 'no')"),
                {appId, detailId, table, title});
}

// Returns null when no child has both this name and this type; type() relies on that to tell a
// plain edit from a combo box.
template <class T>
T *child(TfrmRelation &w, const char *name)
{
    return w.findChild<T *>(QLatin1String(name));
}

} // namespace

class TestRelation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test finds these two by name and runs them around every test function, and around each
    // data row of the data-driven ones.
    void init();
    void cleanup();

    void limitOfTen();
    void requiredFields_data();
    void requiredFields();
    void deleteQuestion();
    void otherApplication();
    void tableLists();
    void fileButton_data();
    void fileButton();
    void detailIdAfterDelete();
    void screenshot();

private:
    void type(TfrmRelation &w, const char *box, const QString &text);

    // Outlives the forms, which are locals of the test functions and so are gone before cleanup()
    // resets it.
    std::unique_ptr<TestEnv> m_env;
    // ID of the application 订单, set anew by init().
    int m_app = 0;
};

void TestRelation::init()
{
    m_env = std::make_unique<TestEnv>();
    TIQ_OPEN_FRESH(*m_env, QStringLiteral("sqlite"));
    QVERIFY(AppFixture::makeApp(QStringLiteral("销售单"), QStringLiteral("orders"),
                                {{"no", "text:10"}, {"customer", "text:20"}}) > 0);
    // A plain table without an application of its own, used as the detail table throughout.
    QVERIFY(exec(QStringLiteral("create table lines (no varchar(10), goods varchar(20), qty int)")));
    // Must stay the second application created: otherApplication() takes m_app - 1 as the ID of
    // the first.
    m_app = AppFixture::makeApp(QStringLiteral("订单"), QStringLiteral("orders2"),
                                {{"no", "text:10"}, {"total", "money"}});
    QVERIFY(m_app > 0);
}

void TestRelation::cleanup()
{
    // The hook in fileButton() captures locals by reference. A failed check returns early from
    // that test, so the hook is dropped here before anything can call it again.
    SetOpenFileHook({});
    m_env.reset();
}

// Types as the keyboard does (a key event carrying the text), Chinese included.
void TestRelation::type(TfrmRelation &w, const char *box, const QString &text)
{
    QLineEdit *edit = child<QLineEdit>(w, box);
    if (!edit) {
        auto *combo = child<QComboBox>(w, box);
        QVERIFY2(combo, box);
        // For a combo box the text goes into its inner line edit.
        edit = combo->lineEdit();
    }
    // With everything selected, the typed text replaces the old content instead of being added to
    // it.
    edit->selectAll();
    // Key code 0 stands for no particular key; the edit inserts the event's text, so a whole
    // string arrives in one event.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
    QCoreApplication::sendEvent(edit, &press);
    QCOMPARE(edit->text(), text);
}

// Ten stored rows fill the limit, so the eleventh, asked for with Insert, has to be refused before
// the dataset enters editing.
void TestRelation::limitOfTen()
{
    for (int i = 1; i <= 10; ++i)
        QVERIFY(addDefinition(m_app, i, QStringLiteral("lines"), QStringLiteral("明细")));
    TfrmRelation w(QStringLiteral("订单"));
    m_env->msgs().expect(QStringLiteral("子表个数定义只能是10个"));
    w.navigator()->click(DataNavigator::Insert);
    // An empty pending list shows that the expected message really appeared.
    QVERIFY(m_env->msgs().pending().isEmpty());
    QCOMPARE(m_env->msgs().messages().last().icon, Msg::Icon::Warning);
    QVERIFY(!w.definitions()->isEditing());
    QCOMPARE(child<QLabel>(w, "StatusBar1")->text(), QStringLiteral("[订单]子表个数：10"));
}

// Each row leaves one required field empty and names the message and the control that should get
// the focus.
void TestRelation::requiredFields_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    QTest::newRow("no table") << "" << "明细" << "输入子表名称！" << "cmbTable";
    QTest::newRow("no title") << "lines" << "" << "输入子表标题！" << "edtDetailTitle";
}

// A refused save keeps the row being edited with what was typed, and stores nothing.
void TestRelation::requiredFields()
{
    QFETCH(QString, table);
    QFETCH(QString, title);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    TfrmRelation w(QStringLiteral("订单"));
    auto *status = child<QLabel>(w, "StatusBar1");
    w.navigator()->click(DataNavigator::Insert);
    QVERIFY(w.definitions()->isEditing());
    // A row being added is not a detail yet, nor one whose save was refused.
    QCOMPARE(status->text(), QStringLiteral("[订单]子表个数：0"));
    if (!table.isEmpty())
        type(w, "cmbTable", table);
    if (!title.isEmpty())
        type(w, "edtDetailTitle", title);
    m_env->msgs().expect(message);
    w.navigator()->click(DataNavigator::Post);
    QVERIFY(m_env->msgs().pending().isEmpty());
    // focusWidget() reports the child that last took the focus within the form, which works
    // although the form is never shown. It can be null, hence the empty name.
    QCOMPARE(w.focusWidget() ? w.focusWidget()->objectName() : QString(),
             focus == QLatin1String("cmbTable") ? QStringLiteral("cmbTable") : focus);
    QVERIFY(w.definitions()->isEditing());
    QCOMPARE(definitionCount(m_app), 0);
    QCOMPARE(status->text(), QStringLiteral("[订单]子表个数：0"));
    w.navigator()->click(DataNavigator::Cancel);
    QCOMPARE(status->text(), QStringLiteral("[订单]子表个数：0"));
}

// The same click is answered No and then Yes: the count stays 1, then drops to 0.
void TestRelation::deleteQuestion()
{
    QVERIFY(addDefinition(m_app, 1, QStringLiteral("lines"), QStringLiteral("明细")));
    TfrmRelation w(QStringLiteral("订单"));
    m_env->msgs().expect(QStringLiteral("确定要删除这条数据吗?"), Msg::No);
    w.navigator()->click(DataNavigator::Delete);
    QCOMPARE(definitionCount(m_app), 1);
    QCOMPARE(m_env->msgs().messages().last().buttons, Msg::Yes | Msg::No);
    m_env->msgs().expect(QStringLiteral("确定要删除这条数据吗?"), Msg::Yes);
    w.navigator()->click(DataNavigator::Delete);
    QCOMPARE(definitionCount(m_app), 0);
    QCOMPARE(child<QLabel>(w, "StatusBar1")->text(), QStringLiteral("[订单]子表个数：0"));
}

// Each application sees and adds only its own rows.
void TestRelation::otherApplication()
{
    const int first = m_app - 1;
    QVERIFY(addDefinition(first, 1, QStringLiteral("lines"), QStringLiteral("甲")));
    QVERIFY(addDefinition(first, 2, QStringLiteral("lines"), QStringLiteral("乙")));
    QVERIFY(addDefinition(m_app, 1, QStringLiteral("lines"), QStringLiteral("丙")));
    TfrmRelation w(QStringLiteral("订单"));
    QCOMPARE(w.definitions()->recordCount(), 1);
    QCOMPARE(w.definitions()->fieldByName(QStringLiteral("DetailTitle"))->asString(),
             QStringLiteral("丙"));
    QCOMPARE(child<QLabel>(w, "StatusBar1")->text(), QStringLiteral("[订单]子表个数：1"));

    w.navigator()->click(DataNavigator::Insert);
    type(w, "cmbTable", QStringLiteral("lines"));
    type(w, "edtDetailTitle", QStringLiteral("丁"));
    QCOMPARE(child<QLabel>(w, "StatusBar1")->text(), QStringLiteral("[订单]子表个数：1"));
    w.navigator()->click(DataNavigator::Post);
    QCOMPARE(definitionCount(m_app), 2);
    QCOMPARE(definitionCount(first), 2);
    // Numbering is per application: the largest DetailId here was 1, so the new row gets 2.
    // Counting on from the other application's rows 1 and 2 would have given 3.
    QCOMPARE(scalar(QStringLiteral("select DetailId from usys_mastdetail where DetailTitle = ?"),
                    {QStringLiteral("丁")})
                 .toInt(),
             2);
    QCOMPARE(child<QLabel>(w, "StatusBar1")->text(), QStringLiteral("[订单]子表个数：2"));
}

// The detail-table list offers user tables only; the master's and the chosen detail table's
// fields fill the link lists; a library lists its tables, so the file button stays hidden.
void TestRelation::tableLists()
{
    TfrmRelation w(QStringLiteral("订单"));
    auto *tables = child<QComboBox>(w, "cmbTable");
    QStringList offered;
    for (int i = 0; i < tables->count(); ++i)
        offered << tables->itemText(i);
    QVERIFY(offered.contains(QStringLiteral("lines")));
    QVERIFY(offered.contains(QStringLiteral("orders2")));
    // Compared without regard to case, so a system table spelled in other capitals is caught too.
    for (const QString &t : offered)
        QVERIFY2(!SystemTableNames.contains(t, Qt::CaseInsensitive), qPrintable(t));
    // isHidden() is true only for a widget hidden on its own account. isVisible() would be false
    // for every child here, as the form is not shown.
    QVERIFY(child<QToolButton>(w, "btnFile")->isHidden());
    // findText() gives -1 for a missing entry; asking for more than 0 also means that total is not
    // the first entry.
    QCOMPARE(child<QComboBox>(w, "cmbMField1")->findText(QStringLiteral("total")) > 0, true);
    w.SelectDetailTable(QStringLiteral("lines"));
    QVERIFY(child<QComboBox>(w, "cmbDField2")->findText(QStringLiteral("goods")) > 0);
}

// '@' stands for the program folder with its trailing "/", '#' for the same without it. With
// "/tmp/app/", "@data/kh.dbf" becomes "/tmp/app/data/kh.dbf" and is stored as "data/kh.dbf".
void TestRelation::fileButton_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("stored");
    // Paths are made from the program folder (with a trailing "/") at run time.
    QTest::newRow("below the program folder") << "@data/kh.dbf" << "data/kh.dbf";
    QTest::newRow("elsewhere") << "/srv/other/kh.db" << "/srv/other/kh.db";
    // Becomes "/srv/tmp/app/data/kh.dbf": the folder occurs inside the path but not at its start,
    // so nothing is cut.
    QTest::newRow("folder name further in") << "/srv@data/kh.dbf" << "/srv@data/kh.dbf";
    // Becomes "/tmp/appx/kh.dbf", which starts with "/tmp/app" but not with "/tmp/app/", so it
    // stays whole.
    QTest::newRow("sibling with a longer name") << "#x/kh.dbf" << "#x/kh.dbf";
}

void TestRelation::fileButton()
{
    QFETCH(QString, chosen);
    QFETCH(QString, stored);
    AppDir = m_env->home();
    const QString home = AppDir;
    const QString bare = home.chopped(1);   // without the trailing "/"
    const auto expand = [&](QString s) {
        return s.replace(QLatin1Char('@'), home).replace(QLatin1Char('#'), bare);
    };
    chosen = expand(chosen);
    stored = expand(stored);
    QString filter;
    // Takes the place of the file dialog: it records the filter it is given and returns the row's
    // path.
    SetOpenFileHook([&](const QString &, const QString &f) {
        filter = f;
        return chosen;
    });
    TfrmRelation w(QStringLiteral("订单"));
    w.navigator()->click(DataNavigator::Insert);
    w.btnFileClick();
    QCOMPARE(filter, QStringLiteral("数据库文件(*.db;*.dbf)|*.db;*.dbf"));
    QCOMPARE(w.definitions()->fieldByName(QStringLiteral("SecondTable"))->asString(), stored);
    QCOMPARE(child<QComboBox>(w, "cmbTable")->currentText(), stored);

    // A cancelled choice changes nothing.
    SetOpenFileHook([](const QString &, const QString &) { return QString(); });
    w.btnFileClick();
    QCOMPARE(w.definitions()->fieldByName(QStringLiteral("SecondTable"))->asString(), stored);
}

// A new number follows the largest one, so pages keep a clear order after a deletion.
void TestRelation::detailIdAfterDelete()
{
    TfrmRelation w(QStringLiteral("订单"));
    // After two saves the numbers are 1 and 2. With 1 deleted a single row is left, so count plus
    // one would give 2 again, while largest plus one gives 3.
    for (const char *title : {"一", "二"}) {
        w.navigator()->click(DataNavigator::Insert);
        type(w, "cmbTable", QStringLiteral("lines"));
        type(w, "edtDetailTitle", QString::fromUtf8(title));
        w.navigator()->click(DataNavigator::Post);
    }
    QCOMPARE(definitionCount(m_app), 2);
    // Delete acts on the current row, so the dataset is moved to number 1 first.
    QVERIFY(w.definitions()->Locate(QStringLiteral("DetailId"), 1));
    m_env->msgs().expect(QStringLiteral("确定要删除"), Msg::Yes);
    w.navigator()->click(DataNavigator::Delete);
    w.navigator()->click(DataNavigator::Insert);
    // Read before any Post: the number and the application ID are already filled in on Insert.
    QCOMPARE(w.definitions()->fieldByName(QStringLiteral("DetailId"))->asInteger(), 3);
    QCOMPARE(w.definitions()->fieldByName(QStringLiteral("ID"))->asInteger(), m_app);
}

// The stored definition gives both pages something to show; the texts are checked before the
// pictures are saved.
void TestRelation::screenshot()
{
    QVERIFY(addDefinition(m_app, 1, QStringLiteral("lines"), QStringLiteral("订单明细")));
    TfrmRelation w(QStringLiteral("订单"));
    w.show();
    auto *pages = child<QTabWidget>(w, "PageControl1");
    QCOMPARE(pages->tabText(0), QStringLiteral("关系定义"));
    QCOMPARE(pages->tabText(1), QStringLiteral("已定义关系"));
    QCOMPARE(child<QLineEdit>(w, "edtFormName")->text(), QStringLiteral("订单"));
    QCOMPARE(child<QLineEdit>(w, "edtDetailTitle")->text(), QStringLiteral("订单明细"));
    QVERIFY(w.grab().save(screenshotPath(QStringLiteral("relation_definition.png"))));
    pages->setCurrentIndex(1);
    QVERIFY(w.grab().save(screenshotPath(QStringLiteral("relation_defined.png"))));
    QStringList hints = w.navigator()->hints();
    // Compares the first nine hints only, in button order.
    QCOMPARE(hints.mid(0, 9),
             (QStringList{"第一条", "上一条", "下一条", "最后一条", "增加", "删除", "修改",
                          "确认", "取消"}));
    // The question checked in deleteQuestion() appears even though the navigator's own flag is
    // off.
    QVERIFY(!w.navigator()->confirmDelete());
}

// The Q_OBJECT class is declared in a .cpp, so its moc output has to be included below.
QTEST_MAIN(TestRelation)
#include "tst_relation.moc"
